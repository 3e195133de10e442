#include "app/routes/navigator.h"

#include "app/routes/app_pages.h"
#include "app/routes/controller_registry.h"

#include <QUrl>

Navigator& Navigator::instance() {
    static Navigator* n = new Navigator(); // lives for the whole process
    return *n;
}

bool Navigator::go(const QString& name, const QVariantMap& arguments, Mode mode) {
    const auto route = AppPages::find(name);
    if (!route || !route->page) {
        emit unknownRoute(name);
        return false;
    }
    QList<Entry> removed;
    if (mode == Mode::ReplaceAll) {
        removed = m_stack;
        m_stack.clear();
    } else if (mode == Mode::Replace && !m_stack.isEmpty()) {
        removed << m_stack.takeLast();
    }
    // The old entries go first, so the new route's binding registers fresh controllers.
    releaseEntries(removed);

    Entry entry{name + "#" + QString::number(m_nextId++), name, arguments};
    if (route->binding) {
        ControllerRegistry::OwnerScope scope(entry.id);
        route->binding(ControllerRegistry::instance());
    }
    m_stack.append(entry);
    const QVariant page = QVariant::fromValue(route->page());
    QVariantMap props = arguments;
    switch (mode) {
    case Mode::Push:
        emit pushPage(entry.id, page, props);
        break;
    case Mode::Replace:
        emit replacePage(entry.id, page, props);
        break;
    case Mode::ReplaceAll:
        emit replaceAllPages(entry.id, page, props);
        break;
    }
    emit stackChanged();
    return true;
}

bool Navigator::toNamed(const QString& name, const QVariantMap& arguments) {
    return go(name, arguments, Mode::Push);
}

bool Navigator::offNamed(const QString& name, const QVariantMap& arguments) {
    return go(name, arguments, Mode::Replace);
}

bool Navigator::offAllNamed(const QString& name, const QVariantMap& arguments) {
    return go(name, arguments, Mode::ReplaceAll);
}

void Navigator::push(const QVariant& page, const QVariantMap& properties) {
    Entry entry{"page#" + QString::number(m_nextId++), QString(), properties};
    m_stack.append(entry);
    emit pushPage(entry.id, page, properties);
    emit stackChanged();
}

void Navigator::offAll(const QVariant& page, const QVariantMap& properties) {
    const QList<Entry> removed = m_stack;
    m_stack.clear();
    releaseEntries(removed);
    Entry entry{"page#" + QString::number(m_nextId++), QString(), properties};
    m_stack.append(entry);
    emit replaceAllPages(entry.id, page, properties);
    emit stackChanged();
}

bool Navigator::back() {
    if (m_stack.size() <= 1)
        return false;
    const Entry top = m_stack.takeLast();
    emit popPage();
    releaseEntries({top});
    emit stackChanged();
    return true;
}

void Navigator::releaseEntries(const QList<Entry>& entries) {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        ControllerRegistry::instance().releaseOwner(it->id);
}

QString Navigator::currentRoute() const {
    for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it)
        if (!it->name.isEmpty())
            return it->name;
    return {};
}

QStringList Navigator::routeStack() const {
    QStringList out;
    for (const Entry& e : m_stack)
        out << e.name;
    return out;
}

QVariantMap Navigator::arguments() const {
    return m_stack.isEmpty() ? QVariantMap() : m_stack.last().arguments;
}

QString Navigator::currentEntryId() const {
    return m_stack.isEmpty() ? QString() : m_stack.last().id;
}

void Navigator::reset() {
    const QList<Entry> all = m_stack;
    m_stack.clear();
    releaseEntries(all);
    emit stackChanged();
}
