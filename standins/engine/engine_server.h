#pragma once

#include "engine_state.h"

#include <QHash>
#include <QObject>

class QTcpServer;
class QTimer;
class QTcpSocket;

// A small HTTP/1.1 server for the engine API on 127.0.0.1 (keep-alive, Content-Length bodies).
// Lives in the engine's own thread. A request's auth key is checked from its headers before any of
// its body is read (a request without the key is answered 401 and its connection closed); a
// connection whose next request does not arrive whole within the idle time-out is closed; at most
// `kMaxConnections` connections are open at once (a further one is closed at once). While the
// tunnel is up the engine renews its online report every `kOnlineRenewMs`.
class EngineServer : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
    static constexpr qsizetype kMaxBodyBytes = 4 * 1024 * 1024;
    static constexpr int kMaxConnections = 32;
    // PLOVERA_ENGINE_IDLE_TIMEOUT_MS overrides it (tests).
    static constexpr int kIdleTimeoutMs = 15000;
    // Well inside the center's online time (90 s); PLOVERA_ENGINE_ONLINE_RENEW_MS overrides it.
    static constexpr int kOnlineRenewMs = 30000;

    explicit EngineServer(std::unique_ptr<EngineApi> api);
    ~EngineServer() override;

    // Binds 127.0.0.1:<port>; answers "" or an error text.
    Q_INVOKABLE QString listen();
    Q_INVOKABLE void stop();

private:
    struct Connection {
        QByteArray buffer;
        QTimer* idle = nullptr;
        // Answered 401: what else arrives is read and dropped (never kept) until the client goes or
        // the idle time-out closes it; closing at once would reset the connection and lose the
        // answer.
        bool refused = false;
    };
    void accept(QTcpSocket* socket);
    void drop(QTcpSocket* socket);
    void onReadable(QTcpSocket* socket);
    void respond(QTcpSocket* socket, int status, const QByteArray& body, bool keepAlive);

    std::unique_ptr<EngineApi> m_api;
    QTcpServer* m_server = nullptr;
    QHash<QTcpSocket*, Connection> m_connections;
    QTimer* m_renew = nullptr;
    int m_idleTimeoutMs = kIdleTimeoutMs;
    int m_renewMs = kOnlineRenewMs;
};
