/*
 * Keeps a logical page stack whose entries have unique ids ("name#n" for routes, "page#n" for
 * plain pages) and emits signals that the QML shell follows. go looks up the route, releases the
 * entries it replaces, and runs the binding inside an OwnerScope keyed by the new entry's id. show
 * then appends the entry and emits the matching signal. Every path that drops entries calls
 * releaseOwner with their ids, so a controller lives while any entry or permanent registration
 * holds it.
 */
#include "app/routes/navigator.h"

#include "app/routes/app_pages.h"
#include "app/routes/controller_registry.h"

#include <QUrl>

Navigator& Navigator::instance() {
    static Navigator* n = new Navigator(); // lives for the whole process
    return *n;
}

bool Navigator::go(const QString& name, const QVariantMap& arguments, Mode mode) {
    // An unknown name, or a route without a page, emits unknownRoute and leaves the stack
    // untouched.
    const auto route = AppPages::find(name);
    if (!route || !route->page) {
        emit unknownRoute(name);
        return false;
    }
    QList<Entry> removed;
    // Replace on an empty stack removes nothing, but replacePage is still emitted.
    if (mode == Mode::ReplaceAll) {
        removed = m_stack;
        m_stack.clear();
    } else if (mode == Mode::Replace && !m_stack.isEmpty()) {
        removed << m_stack.takeLast();
    }
    // The old entries go first, so the new route's binding registers fresh controllers.
    releaseEntries(removed);

    // The counter makes each push a separate owner, for example "/backup#7". The same route pushed
    // twice keeps its shared controller until both entries are released.
    Entry entry{name + "#" + QString::number(m_nextId++), name, arguments};
    if (route->binding) {
        // The scope closes before route->page() runs, so only the binding's registrations belong
        // to this entry.
        ControllerRegistry::OwnerScope scope(entry.id);
        route->binding(ControllerRegistry::instance());
    }
    show(entry, QVariant::fromValue(route->page()), arguments, mode);
    return true;
}

void Navigator::show(const Entry& entry, const QVariant& page, const QVariantMap& properties, Mode mode) {
    // Appended before the signals, so handlers already see the new depth and currentEntryId.
    m_stack.append(entry);
    switch (mode) {
    case Mode::Push:
        emit pushPage(entry.id, page, properties);
        break;
    case Mode::Replace:
        emit replacePage(entry.id, page, properties);
        break;
    case Mode::ReplaceAll:
        emit replaceAllPages(entry.id, page, properties);
        break;
    }
    emit stackChanged();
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
    // A plain page has an empty name and runs no binding; releasing its id frees only what was
    // registered under it.
    show({"page#" + QString::number(m_nextId++), QString(), properties}, page, properties, Mode::Push);
}

void Navigator::replace(const QVariant& page, const QVariantMap& properties) {
    if (!m_stack.isEmpty())
        releaseEntries({m_stack.takeLast()});
    show({"page#" + QString::number(m_nextId++), QString(), properties}, page, properties, Mode::Replace);
}

void Navigator::offAll(const QVariant& page, const QVariantMap& properties) {
    const QList<Entry> removed = m_stack;
    m_stack.clear();
    releaseEntries(removed);
    show({"page#" + QString::number(m_nextId++), QString(), properties}, page, properties, Mode::ReplaceAll);
}

bool Navigator::back() {
    // The bottom entry is never popped.
    if (m_stack.size() <= 1)
        return false;
    const Entry top = m_stack.takeLast();
    // The shell pops the page before its controllers are released; their deletion is deferred by
    // dispose.
    emit popPage();
    releaseEntries({top});
    emit stackChanged();
    return true;
}

void Navigator::releaseEntries(const QList<Entry>& entries) {
    // Released top first, so upper entries' controllers are disposed before those of lower
    // entries.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        ControllerRegistry::instance().releaseOwner(it->id);
}

QString Navigator::currentRoute() const {
    // Plain pages are skipped: for the stack ["/dashboard", ""] the answer is "/dashboard".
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
    // For a plain page these are its initial properties.
    return m_stack.isEmpty() ? QVariantMap() : m_stack.last().arguments;
}

QString Navigator::currentEntryId() const {
    return m_stack.isEmpty() ? QString() : m_stack.last().id;
}

void Navigator::reset() {
    // Copied before clearing, so the stack is already empty while controllers close.
    const QList<Entry> all = m_stack;
    m_stack.clear();
    releaseEntries(all);
    emit stackChanged();
}
