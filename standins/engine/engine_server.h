#pragma once

#include "engine_state.h"

#include <QHash>
#include <QObject>

class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 server for the engine API on 127.0.0.1 (keep-alive, Content-Length bodies).
// Lives in the engine's own thread.
class EngineServer : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
    static constexpr qsizetype kMaxBodyBytes = 4 * 1024 * 1024;

    explicit EngineServer(std::unique_ptr<EngineApi> api);
    ~EngineServer() override;

    // Binds 127.0.0.1:<port>; answers "" or an error text.
    Q_INVOKABLE QString listen();
    Q_INVOKABLE void stop();

private:
    struct Connection {
        QByteArray buffer;
    };
    void onReadable(QTcpSocket* socket);
    void respond(QTcpSocket* socket, int status, const QByteArray& body, bool keepAlive);

    std::unique_ptr<EngineApi> m_api;
    QTcpServer* m_server = nullptr;
    QHash<QTcpSocket*, Connection> m_connections;
};
