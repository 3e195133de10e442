/*
 * Keeps one running copy through a named local socket. acquire first tries to deliver its
 * arguments to an existing listener, and only when that fails does it listen itself, clearing a
 * leftover socket name once if needed. Each incoming connection buffers bytes until the peer
 * disconnects, then parses them as a JSON array and emits the string elements. The sender
 * therefore writes, flushes and disconnects to mark the end of its message.
 */
#include "app/platform/single_instance.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>

namespace {
// No argument list of a real start comes near this; longer messages are dropped.
constexpr qint64 kMaxMessage = 1 << 20;
} // namespace

SingleInstanceGuard::SingleInstanceGuard(QString name, QObject* parent)
    : QObject(parent), m_name(std::move(name)) {}

SingleInstanceGuard::~SingleInstanceGuard() = default;

bool SingleInstanceGuard::sendToRunning(const QString& name, const QStringList& arguments, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact));
    socket.flush();
    // Delivery counts as done when the write wait succeeds or nothing is left queued, for example
    // when flush already wrote everything.
    bool ok = socket.waitForBytesWritten(timeoutMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return ok;
}

bool SingleInstanceGuard::acquire(const QStringList& arguments) {
    // A process that already listens answers true again without contacting anyone.
    if (m_server)
        return true;
    if (sendToRunning(m_name, arguments))
        return false;
    auto* server = new QLocalServer(this);
    // Only the same user may talk to the guard.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_name)) {
        // A socket left behind by a process that ended without closing it: nobody answered above.
        QLocalServer::removeServer(m_name);
        if (!server->listen(m_name)) {
            delete server;
            return true; // no guard possible; run anyway rather than refuse to start
        }
    }
    m_server = server;
    connect(server, &QLocalServer::newConnection, this, &SingleInstanceGuard::onConnection);
    return true;
}

void SingleInstanceGuard::onConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // The buffer on the heap is shared by both handlers and freed in the disconnected one.
        auto* buffer = new QByteArray;
        connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
            buffer->append(socket->readAll());
            // A message over 1 MiB is discarded and the connection aborted, so it never yields
            // arguments.
            if (buffer->size() > kMaxMessage) {
                buffer->clear();
                socket->abort();
            }
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const QJsonDocument doc = QJsonDocument::fromJson(*buffer);
            delete buffer;
            socket->deleteLater();
            if (!doc.isArray())
                return;
            QStringList args;
            // Non-string elements are skipped rather than rejecting the whole message.
            for (const auto& v : doc.array())
                if (v.isString())
                    args << v.toString();
            emit argumentsReceived(args);
        });
    }
}
