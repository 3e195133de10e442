#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

// A local WalletConnect relay speaking the relay protocol of the official SDKs: the client's
// auth token (EdDSA JWT of its did:key) is checked on connect, topics are subscribed and
// published with their TTLs, every message is delivered to every subscriber except its publisher
// and kept until its TTL, deliveries wait for acknowledgement and are delivered again on a later
// subscribe, and the one-call methods wc_proposeSession and wc_approveSession are served.
//
// It refuses what a public relay refuses: a request line that is not "GET /<path> HTTP/1.1"
// (answered 400 before the WebSocket handshake), a token for another relay, one valid for longer
// than a day or without a subject, a TTL outside the protocol's range, an acknowledgement from a
// client that is not subscribed to the message's topic. A connection that has not finished its
// handshake within the handshake time, or that sends nothing (not even a pong to the relay's
// pings) for the idle time, is closed; when the connections reach what the descriptor limit allows,
// or too many handshakes are unfinished, the oldest unfinished ones make room. What is stored is bounded per
// topic (the oldest message is dropped) and in all (a publish is refused), counted in the bytes of the
// messages' UTF-8 text, which is also how they are held.
class RelayServer : public QObject {
    Q_OBJECT
public:
    struct Options {
        // When set, a client must present this project id.
        QString projectId;
        // The relay's own addresses a token may name as its audience; empty: "ws://<address>:<port>"
        // of the listening socket (and "ws://localhost:<port>" when that is a loopback address).
        QStringList publicUrls;
        int pingIntervalMs = 15000;
        int handshakeTimeoutMs = 10000;
        // A client that sends nothing, not even a pong, for this long is closed.
        int idleTimeoutMs = 30000;
        // Unfinished handshakes kept at once; a further connection closes the oldest.
        int maxPendingHandshakes = 1024;
        // Connections open at once (unfinished and open WebSockets); 0: what the process's
        // descriptor limit leaves after a reserve. At the bound the oldest unfinished handshake
        // makes room; with none, accepting waits until a connection closes.
        int maxConnections = 0;
        int maxHeadBytes = 16 * 1024;
        int maxMessageBytes = 512 * 1024;
        int maxTopicsPerClient = 1000;
        int maxTopicsPerBatch = 500;
        // Stored messages of one topic beyond these bounds drop its oldest.
        int maxStoredPerTopic = 200;
        qint64 maxStoredBytesPerTopic = 4 * 1024 * 1024;
        // Beyond these bounds of the whole store a publish is refused.
        int maxStoredMessages = 20000;
        qint64 maxStoredBytes = 64 * 1024 * 1024;
        // The protocol's range of a message's TTL (seconds); a TTL outside it is refused.
        int minTtlSeconds = 10;
        int maxTtlSeconds = 30 * 24 * 3600;
        // The longest validity an auth token may claim from now.
        int maxTokenLifetimeSeconds = 24 * 3600;
        // Milliseconds since the epoch (TTLs and token times); none: the system clock.
        std::function<qint64()> clock = {};
    };

    explicit RelayServer(QObject* parent = nullptr);
    RelayServer(Options options, QObject* parent = nullptr);
    ~RelayServer() override;

    static constexpr quint16 DefaultPort = 8084;

    bool listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = DefaultPort);
    quint16 serverPort() const;
    QString url() const;
    void close();

    // Counters for tests and the benchmark.
    int clientCount() const { return int(m_clients.size()); }
    int pendingCount() const { return int(m_pending.size()); }
    bool acceptingPaused() const { return m_paused; }
    int refusedCount() const { return m_refused; }
    int publishedCount() const { return m_published; }
    int storedCount() const { return m_storedCount; }
    qint64 storedBytes() const { return m_storedBytes; }
    QStringList methodsSeen() const { return m_methodsSeen; }
    // Drops every client's socket (the clients then reconnect).
    void dropAllClients();
    // A silent relay reads what clients send and neither answers nor delivers anything (tests).
    void setSilent(bool silent) { m_silent = silent; }

private:
    struct Stored {
        qint64 seq = 0;
        QByteArray message; // UTF-8, as it went over the wire: what it costs is what is counted
        qint64 publishedAt = 0;
        int tag = 0;
        qint64 expiresAt = 0; // ms
        QString publisher;    // client identity
        QSet<QString> acked;  // identities that acknowledged it
    };
    struct Client {
        QWebSocket* socket = nullptr;
        QString identity;                      // did:key of the auth token
        QHash<QString, QString> subscriptions; // topic -> subscription id
        qint64 lastSeen = 0;                   // monotonic ms of the last frame from the client
    };
    struct Delivery {
        QString identity;
        QString topic;
        qint64 seq = 0;
    };
    // A TCP connection whose WebSocket handshake has not finished.
    struct Pending {
        QPointer<QTcpSocket> socket;
        qint64 acceptedAt = 0; // monotonic ms
        bool handedOver = false;
    };

    void onTcpConnections();
    void onAcceptError();
    int openConnections() const { return int(m_pending.size() + m_clients.size()); }
    // Accepting waits while the connections are at their bound with nothing to close.
    void updateAccepting();
    void onPendingReadable(QTcpSocket* socket);
    void refuseHead(QTcpSocket* socket, int status, const QByteArray& reason);
    void forgetPending(QTcpSocket* socket);
    // Forgets the connection and closes it at once.
    void closePending(QTcpSocket* socket);
    bool evictOldestPending();
    void sweep();
    void onNewConnection();
    QString checkAuth(const QWebSocket* socket, QString* identity) const;
    void onText(QWebSocket* socket, const QString& text);
    void onClosed(QWebSocket* socket);
    void forgetSubscriber(const QString& topic, QWebSocket* socket);
    QJsonValue handle(Client& client, const QString& method, const QJsonObject& params);
    QString subscribe(Client& client, const QString& topic);
    void publish(const QString& publisher, const QString& topic, const QString& text, int ttl, int tag);
    void deliver(Client& client, const QString& topic, const Stored& stored);
    void dropStored(const QString& topic, QList<Stored>& list, qsizetype index);
    void prune();
    qint64 now() const;
    static QString peerKey(const QHostAddress& address, quint16 port);
    static void answer(QWebSocket* socket, const QJsonValue& id, const QJsonValue& result);
    static void answerError(QWebSocket* socket, const QJsonValue& id, int code, const QString& message);

    Options m_options;
    QTcpServer* m_tcp;
    QWebSocketServer* m_server;
    QElapsedTimer m_monotonic;
    int m_maxConnections = 0;
    bool m_paused = false;
    bool m_silent = false;
    QStringList m_audiences; // normalised
    QHash<QTcpSocket*, Pending> m_pending;
    QHash<QString, QTcpSocket*> m_handedOver; // peer address:port -> socket in the WebSocket handshake
    QHash<QWebSocket*, Client> m_clients;
    QHash<QString, QSet<QWebSocket*>> m_subscribers; // topic -> the sockets subscribed to it
    QHash<QString, QList<Stored>> m_topics;
    QHash<QString, qint64> m_topicBytes;
    int m_storedCount = 0;
    qint64 m_storedBytes = 0;
    QHash<qint64, Delivery> m_deliveries;
    qint64 m_nextSeq = 1;
    qint64 m_nextDeliveryId = 1;
    int m_refused = 0;
    int m_published = 0;
    QStringList m_methodsSeen;
    QTimer m_pingTimer;
    QTimer m_sweepTimer;
    QTimer m_resumeTimer;
};
