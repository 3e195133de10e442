#include "app/base/platform/single_instance.h"

#include "app/base/platform/platform.h"
#include "app/base/platform/private_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

namespace {

bool windowsPipes() {
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

// One client's message as it arrives.
struct Message {
    QByteArray data;
    bool dropped = false;
};

} // namespace

QString SingleInstanceGuard::defaultFolder() {
    if (windowsPipes())
        return {};
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && checkOwnFolder(runtime).isEmpty())
        return runtime;
    const QString own = Platform::directories().appSupport() + QStringLiteral("/run");
    makePrivateFolder(own);
    return own;
}

SingleInstanceGuard::SingleInstanceGuard(QString name, QString folder, QObject* parent)
    : QObject(parent), m_name(name) {
    if (folder.isEmpty())
        folder = defaultFolder();
    if (folder.isEmpty()) {
        // A pipe name of this user: another user's pipe of the plain name is never reached.
        const QString user = qEnvironmentVariable("USERNAME", qEnvironmentVariable("USER"));
        m_serverName = name + QLatin1Char('-') + user;
        m_lockPath = Platform::directories().appSupport() + QLatin1Char('/') + name + QStringLiteral(".lock");
    } else {
        m_serverName = folder + QLatin1Char('/') + name;
        m_lockPath = m_serverName + QStringLiteral(".lock");
    }
}

SingleInstanceGuard::~SingleInstanceGuard() = default;

void SingleInstanceGuard::bindToDataFolder(const QString& dataFolder) {
    if (m_server || dataFolder.isEmpty())
        return;
    QDir().mkpath(dataFolder);
    const QString canonical = QFileInfo(dataFolder).canonicalFilePath();
    const QString path = canonical.isEmpty() ? QDir::cleanPath(QDir(dataFolder).absolutePath()) : canonical;
    const QByteArray digest =
        QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    m_serverName += QLatin1Char('-') + QString::fromLatin1(digest);
    m_lockPath = path + QLatin1Char('/') + m_name + QStringLiteral(".lock");
}

bool SingleInstanceGuard::sendToRunning(const QString& serverName, const QStringList& arguments,
                                        int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact));
    socket.flush();
    bool ok = socket.waitForBytesWritten(timeoutMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return ok;
}

bool SingleInstanceGuard::acquire(const QStringList& arguments) {
    if (m_server)
        return true;
    auto lock = std::make_unique<QLockFile>(m_lockPath);
    // A running instance's lock never goes stale by age; one of a process that ended does.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() != QLockFile::LockFailedError)
            return true; // no lock possible here; run rather than refuse to start
        // Another start holds the lock; it may still be on its way to listening.
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (sendToRunning(m_serverName, arguments, 250))
                break;
            QThread::msleep(100);
        }
        return false;
    }
    m_lock = std::move(lock);
    // Holding the lock, any socket of this name is a leftover of an instance that ended.
    QLocalServer::removeServer(m_serverName);
    auto* server = new QLocalServer(this);
    // Only the same user may talk to the guard.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_serverName)) {
        delete server;
        return true; // no guard possible; run anyway rather than refuse to start
    }
    m_server = server;
    connect(server, &QLocalServer::newConnection, this, &SingleInstanceGuard::onConnection);
    return true;
}

void SingleInstanceGuard::onConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        auto message = std::make_shared<Message>();
        auto drop = [socket, message] {
            message->dropped = true;
            message->data.clear();
            socket->abort();
        };
        // A client that neither finishes nor goes away is dropped.
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, drop);
        idle->start(m_idleTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, socket, [socket, message, drop] {
            if (message->dropped)
                return;
            message->data.append(socket->read(kMaxMessage + 1 - message->data.size()));
            if (message->data.size() > kMaxMessage)
                drop();
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, message] {
            if (!message->dropped && message->data.size() + socket->bytesAvailable() <= kMaxMessage)
                message->data.append(socket->readAll());
            socket->deleteLater();
            if (message->dropped)
                return;
            const QJsonDocument doc = QJsonDocument::fromJson(message->data);
            if (!doc.isArray())
                return;
            QStringList args;
            for (const auto& v : doc.array())
                if (v.isString())
                    args << v.toString();
            emit argumentsReceived(args);
        });
    }
}
