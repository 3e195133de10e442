#pragma once

#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>

class QTcpServer;
class QWebSocket;
class QWebSocketServer;

// A local WalletConnect relay speaking the relay protocol of the official SDKs: the client's
// auth token (EdDSA JWT of its did:key) is checked on connect, topics are subscribed and
// published with their TTLs, every message is delivered to every subscriber except its publisher
// and kept until its TTL, deliveries wait for acknowledgement and are delivered again on a later
// subscribe, and the one-call methods wc_proposeSession and wc_approveSession are served.
class RelayServer : public QObject {
    Q_OBJECT
public:
    struct Options {
        // When set, a client must present this project id.
        QString projectId;
        int pingIntervalMs = 15000;
        int maxMessageBytes = 512 * 1024;
        int maxTopicsPerClient = 1000;
        // A message is kept between these bounds of its TTL (seconds).
        int minTtlSeconds = 10;
        int maxTtlSeconds = 30 * 24 * 3600;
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
    int refusedCount() const { return m_refused; }
    int publishedCount() const { return m_published; }
    QStringList methodsSeen() const { return m_methodsSeen; }
    // Drops every client's socket (the clients then reconnect).
    void dropAllClients();

private:
    struct Stored {
        qint64 seq = 0;
        QString message;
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
    };
    struct Delivery {
        QString identity;
        QString topic;
        qint64 seq = 0;
    };

    void onNewConnection();
    void onText(QWebSocket* socket, const QString& text);
    void onClosed(QWebSocket* socket);
    QJsonValue handle(Client& client, const QString& method, const QJsonObject& params);
    QString subscribe(Client& client, const QString& topic);
    void publish(const QString& publisher, const QString& topic, const QString& message, int ttl, int tag);
    void deliver(Client& client, const QString& topic, const Stored& stored);
    void prune();
    static void answer(QWebSocket* socket, const QJsonValue& id, const QJsonValue& result);
    static void answerError(QWebSocket* socket, const QJsonValue& id, int code, const QString& message);

    Options m_options;
    QTcpServer* m_tcp;
    QWebSocketServer* m_server;
    QHash<QWebSocket*, Client> m_clients;
    QHash<QString, QList<Stored>> m_topics;
    QHash<qint64, Delivery> m_deliveries;
    qint64 m_nextSeq = 1;
    qint64 m_nextDeliveryId = 1;
    int m_refused = 0;
    int m_published = 0;
    QStringList m_methodsSeen;
    QTimer m_pingTimer;
};
