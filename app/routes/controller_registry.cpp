/*
 * Keeps one entry per name holding a factory or a live controller, the set of owners that
 * registered it, and a permanent flag. OwnerScope sets a shared current owner that registerEntry
 * reads, so the lazyPut or put calls must run while the scope is alive to belong to that owner.
 * find builds a lazy controller through adopt, which parents it, runs onInit and schedules
 * onReady. remove and releaseOwner pass through dispose, which marks the controller closed, calls
 * onClose and deletes it later.
 */
#include "app/routes/controller_registry.h"

#include <QTimer>

namespace {
// Owner that registerEntry credits; empty outside any OwnerScope, and an empty owner marks the
// registration permanent.
QString g_owner;
}

ControllerRegistry& ControllerRegistry::instance() {
    static ControllerRegistry* r = new ControllerRegistry(); // lives for the whole process
    return *r;
}

// Saving the outer owner lets scopes nest: with scope A, then scope B inside it, the owner is A
// again once B ends.
ControllerRegistry::OwnerScope::OwnerScope(const QString& owner) : m_previous(g_owner) {
    g_owner = owner;
}
ControllerRegistry::OwnerScope::~OwnerScope() {
    g_owner = m_previous;
}
QString ControllerRegistry::currentOwner() {
    return g_owner;
}

// Credits the current owner even when the name already exists, so a second route registering the
// same type only joins the owner set; nothing ever clears the permanent flag.
ControllerRegistry::Entry& ControllerRegistry::registerEntry(const QString& name, bool* isNew) {
    auto it = m_entries.find(name);
    *isNew = it == m_entries.end();
    if (*isNew)
        it = m_entries.insert(name, Entry{});
    const QString owner = currentOwner();
    if (owner.isEmpty())
        it->permanent = true;
    else
        it->owners.insert(owner);
    return *it;
}

void ControllerRegistry::lazyPut(const QString& name, Factory factory) {
    bool isNew = false;
    Entry& e = registerEntry(name, &isNew);
    // The first factory wins. A later lazyPut keeps it, and also keeps a live instance; only when
    // the QPointer reads null is a new factory taken.
    if (!e.factory && !e.instance)
        e.factory = std::move(factory);
    if (isNew)
        emit registered(name);
}

QObject* ControllerRegistry::put(const QString& name, QObject* controller) {
    bool isNew = false;
    Entry& e = registerEntry(name, &isNew);
    if (isNew)
        emit registered(name);
    // An existing instance always wins: a different passed controller is deleted and the
    // registered one is returned.
    if (e.instance) {
        if (controller != e.instance)
            delete controller;
        return e.instance;
    }
    return adopt(name, e, controller);
}

QObject* ControllerRegistry::adopt(const QString& name, Entry& entry, QObject* controller) {
    // A null controller leaves the entry without an instance.
    if (!controller)
        return nullptr;
    // Parented to the registry so the QML engine never takes ownership of a looked-up controller.
    controller->setParent(this);
    entry.instance = controller;
    // With the factory cleared, find answers null if this instance is deleted elsewhere, rather
    // than building another one.
    entry.factory = nullptr;
    emit created(name);
    if (auto* sc = qobject_cast<ScreenController*>(controller)) {
        sc->onInit();
        // The guard stops onReady after deletion, after dispose has set m_closed, or for a second
        // time.
        QPointer<ScreenController> guard(sc);
        auto ready = [guard] {
            if (!guard || guard->m_closed || guard->m_ready)
                return;
            guard->m_ready = true;
            guard->onReady();
            emit guard->readyChanged();
        };
        // The default single-shot timer uses sc as its context, so it is dropped if sc is deleted
        // first.
        if (m_scheduler)
            m_scheduler(ready);
        else
            QTimer::singleShot(0, sc, ready);
    }
    return controller;
}

QObject* ControllerRegistry::find(const QString& name) {
    auto it = m_entries.find(name);
    if (it == m_entries.end())
        return nullptr;
    if (it->instance)
        return it->instance;
    if (!it->factory)
        return nullptr;
    // Copied so the callable stays valid even if the factory's own lookups insert into m_entries
    // and rehash it.
    Factory factory = it->factory;
    QObject* created = factory();
    // The factory may itself have looked up other controllers; find the entry again.
    it = m_entries.find(name);
    // If the entry was removed while the factory ran, the new object is deleted and null is
    // returned.
    if (it == m_entries.end()) {
        delete created;
        return nullptr;
    }
    return adopt(name, *it, created);
}

bool ControllerRegistry::isRegistered(const QString& name) const {
    return m_entries.contains(name);
}

bool ControllerRegistry::isCreated(const QString& name) const {
    auto it = m_entries.constFind(name);
    return it != m_entries.constEnd() && it->instance;
}

QStringList ControllerRegistry::names() const {
    return m_entries.keys();
}

QStringList ControllerRegistry::ownersOf(const QString& name) const {
    auto it = m_entries.constFind(name);
    if (it == m_entries.constEnd())
        return {};
    // Sorted because QSet order is unspecified.
    QStringList out(it->owners.begin(), it->owners.end());
    out.sort();
    return out;
}

bool ControllerRegistry::remove(const QString& name) {
    auto it = m_entries.find(name);
    if (it == m_entries.end())
        return false;
    // Erased before dispose, so find(name) from onClose or from a removed handler already answers
    // null.
    Entry e = std::move(*it);
    m_entries.erase(it);
    dispose(name, std::move(e));
    return true;
}

void ControllerRegistry::releaseOwner(const QString& owner) {
    // An empty owner is the permanent marker, never a route.
    if (owner.isEmpty())
        return;
    // Names are collected first because remove erases from m_entries during the loop. With owners
    // {"/a#1","/b#2"}, releasing "/a#1" keeps the entry; releasing "/b#2" afterwards removes it.
    QStringList gone;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->owners.remove(owner) && it->owners.isEmpty() && !it->permanent)
            gone << it.key();
    }
    for (const QString& name : gone)
        remove(name);
}

void ControllerRegistry::dispose(const QString& name, Entry entry) {
    if (QObject* obj = entry.instance) {
        if (auto* sc = qobject_cast<ScreenController*>(obj)) {
            // Set before onClose so a pending ready callback never runs onReady on a closed
            // controller.
            sc->m_closed = true;
            sc->onClose();
        }
        // Deleted on the next turn of the event loop: a page that is leaving may still read it.
        obj->deleteLater();
    }
    // Emitted even for a lazy entry that was never created.
    emit removed(name);
}

void ControllerRegistry::setFrameScheduler(FrameScheduler scheduler) {
    m_scheduler = std::move(scheduler);
}

void ControllerRegistry::reset() {
    // Copied because remove changes m_entries.
    const QStringList all = names();
    for (const QString& name : all)
        remove(name);
}
