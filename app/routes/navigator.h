#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// The page stack of the application: named routes from `AppPages` and plain pages pushed without
// a name. The navigator keeps the logical stack and runs the route bindings; the QML shell follows
// its signals to show the pages. Removing an entry releases the controllers its binding registered.
class Navigator : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString currentRoute READ currentRoute NOTIFY stackChanged)
    Q_PROPERTY(int depth READ depth NOTIFY stackChanged)
    Q_PROPERTY(QStringList routeStack READ routeStack NOTIFY stackChanged)
public:
    static Navigator& instance();

    // Pushes the named route; false (and nothing changes) when the name is not in the table.
    Q_INVOKABLE bool toNamed(const QString& name, const QVariantMap& arguments = {});
    // Replaces the top entry by the named route.
    Q_INVOKABLE bool offNamed(const QString& name, const QVariantMap& arguments = {});
    // Replaces the whole stack by the named route.
    Q_INVOKABLE bool offAllNamed(const QString& name, const QVariantMap& arguments = {});
    // Pushes a page that is no route (a QML file URL or a Component) with its initial properties.
    Q_INVOKABLE void push(const QVariant& page, const QVariantMap& properties = {});
    // Replaces the top entry by a plain page.
    Q_INVOKABLE void replace(const QVariant& page, const QVariantMap& properties = {});
    // Replaces the whole stack by a plain page.
    Q_INVOKABLE void offAll(const QVariant& page, const QVariantMap& properties = {});
    // Pops the top entry; false when it is the only one.
    Q_INVOKABLE bool back();

    // The name of the topmost named route ("" when the stack is empty).
    QString currentRoute() const;
    int depth() const { return int(m_stack.size()); }
    // Names of the entries from bottom to top ("" for a plain page).
    QStringList routeStack() const;
    // The arguments of the top entry.
    Q_INVOKABLE QVariantMap arguments() const;
    // The id of the top entry: the owner key of the controllers its binding registers.
    QString currentEntryId() const;

    // Empties the stack without signals, releasing every entry (tests).
    void reset();

signals:
    // The shell shows `page` (a URL or Component) for entry `entryId` with `properties`.
    void pushPage(const QString& entryId, const QVariant& page, const QVariantMap& properties);
    void popPage();
    // The shell replaces its top page by `page`.
    void replacePage(const QString& entryId, const QVariant& page, const QVariantMap& properties);
    // The shell removes every page and shows `page`.
    void replaceAllPages(const QString& entryId, const QVariant& page, const QVariantMap& properties);
    void stackChanged();
    void unknownRoute(const QString& name);

private:
    Navigator() = default;
    struct Entry {
        QString id;
        QString name;
        QVariantMap arguments;
    };
    enum class Mode { Push, Replace, ReplaceAll };
    bool go(const QString& name, const QVariantMap& arguments, Mode mode);
    void show(const Entry& entry, const QVariant& page, const QVariantMap& properties, Mode mode);
    void releaseEntries(const QList<Entry>& entries);

    QList<Entry> m_stack;
    quint64 m_nextId = 1;
};
