#pragma once

#include "app/routes/screen_controller.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// The process-wide controller registry: one instance per controller type, found by type name.
//
// Management is "full": every registration made while a route's binding runs (see `OwnerScope`)
// is owned by that route, and when the route is removed (`releaseOwner`) every controller that no
// live route and no permanent registration still holds is closed and deleted. A registration made
// outside any route is permanent. Registering a type that is already registered keeps the
// existing controller (the registry keeps one) and only adds the new owner.
//
// Lazy registrations create their controller on the first lookup.
class ControllerRegistry : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<QObject*()>;
    // Runs a callback after the next frame of the user interface (`onReady`); the default runs it
    // on the next turn of the event loop.
    using FrameScheduler = std::function<void(std::function<void()>)>;

    static ControllerRegistry& instance();

    // Registers `factory` under `name`; the controller is created on its first lookup.
    void lazyPut(const QString& name, Factory factory);
    // Registers `controller` under `name` and answers the registered instance: `controller` itself,
    // or the one already registered (then `controller` is deleted).
    QObject* put(const QString& name, QObject* controller);

    // The controller under `name`, created now when it was registered lazily; null when `name`
    // is not registered.
    Q_INVOKABLE QObject* find(const QString& name);
    Q_INVOKABLE bool isRegistered(const QString& name) const;
    // Whether the controller under `name` exists (a lazy one may be registered but not created).
    Q_INVOKABLE bool isCreated(const QString& name) const;
    // Removes the registration under `name` whoever owns it; answers false when there was none.
    bool remove(const QString& name);
    // Every registered name.
    QStringList names() const;

    // The route `owner` is gone: drops it from every registration and removes those left unowned.
    void releaseOwner(const QString& owner);
    // The owners of the registration under `name` (empty for a permanent one).
    QStringList ownersOf(const QString& name) const;

    // While alive, registrations are owned by `owner` (the route entry whose binding runs).
    class OwnerScope {
    public:
        explicit OwnerScope(const QString& owner);
        ~OwnerScope();
        OwnerScope(const OwnerScope&) = delete;
        OwnerScope& operator=(const OwnerScope&) = delete;

    private:
        QString m_previous;
    };
    static QString currentOwner();

    void setFrameScheduler(FrameScheduler scheduler);
    // Removes everything (tests).
    void reset();

    template <class T> static QString nameOf() {
        return QString::fromLatin1(T::staticMetaObject.className());
    }
    template <class T> void lazyPut(std::function<T*()> factory) {
        lazyPut(nameOf<T>(), [factory] { return static_cast<QObject*>(factory()); });
    }
    template <class T> void lazyPut() {
        lazyPut(nameOf<T>(), [] { return static_cast<QObject*>(new T()); });
    }
    template <class T> T* put(T* controller) { return qobject_cast<T*>(put(nameOf<T>(), controller)); }
    template <class T> T* find() { return qobject_cast<T*>(find(nameOf<T>())); }
    template <class T> bool isRegistered() const { return isRegistered(nameOf<T>()); }
    template <class T> bool remove() { return remove(nameOf<T>()); }

signals:
    void registered(const QString& name);
    void created(const QString& name);
    void removed(const QString& name);

private:
    ControllerRegistry() = default;
    struct Entry {
        Factory factory;
        QPointer<QObject> instance;
        QSet<QString> owners;
        bool permanent = false;
    };
    Entry& registerEntry(const QString& name, bool* isNew);
    QObject* adopt(const QString& name, Entry& entry, QObject* controller);
    void dispose(const QString& name, Entry entry);

    QHash<QString, Entry> m_entries;
    FrameScheduler m_scheduler;
};
