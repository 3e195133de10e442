#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLockFile;

// Keeps a second copy of the program from running. The guard lives in a per-user place (the
// runtime folder on Unix systems, a name carrying the user's name on Windows), never in the shared
// temporary folder. A lock decides which start wins, so of two simultaneous starts exactly one
// runs; the winner listens on a local socket of the instance name, and a later start hands it its
// arguments as a JSON array of texts and exits. A client may send at most `kMaxMessage` bytes and
// must finish within the idle time-out.
class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxMessage = 64 * 1024;
    static constexpr int kDefaultIdleTimeoutMs = 5000;

    // `folder`: where the socket and the lock live; empty for the per-user default.
    explicit SingleInstanceGuard(QString name, QString folder = QString(), QObject* parent = nullptr);
    ~SingleInstanceGuard() override;

    // True when this process is the first: it now listens for later ones. False when another
    // instance runs (it was handed `arguments`); the caller must then exit at once, writing nothing.
    bool acquire(const QStringList& arguments);
    bool isPrimary() const { return m_server != nullptr; }

    // Makes the guard one per data folder: the lock lives in `dataFolder` itself, and the socket's
    // name carries a digest of that folder's path, so instances over other data folders (a phone
    // instance beside a desktop one) run side by side. Call before `acquire`.
    void bindToDataFolder(const QString& dataFolder);

    // The local socket's full name and the lock file's path.
    QString serverName() const { return m_serverName; }
    QString lockPath() const { return m_lockPath; }
    void setIdleTimeoutMs(int ms) { m_idleTimeoutMs = ms; }

    // The per-user folder of the guard: the runtime folder when it is a private folder of this
    // user, else a private folder in the user's data folder. Empty on Windows (named pipes).
    static QString defaultFolder();

    // Hands `arguments` to the instance listening on `serverName`; answers whether it took them.
    static bool sendToRunning(const QString& serverName, const QStringList& arguments, int timeoutMs = 1000);

Q_SIGNALS:
    // A later process started with these arguments (on the user-interface thread).
    void argumentsReceived(const QStringList& arguments);

private:
    void onConnection();

    QString m_name;
    QString m_serverName;
    QString m_lockPath;
    int m_idleTimeoutMs = kDefaultIdleTimeoutMs;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};
