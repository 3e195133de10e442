#pragma once

#include "app/core/keys/secure_bytes.h"
#include "app/wc/core/wc_promise.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>

class QWebSocket;

struct WcRelayOptions {
    QString relayUrl;  // ws:// or wss:// address, used exactly as configured
    QString projectId; // presented to the relay
    QString userAgent = QStringLiteral("wc-2/plovera-1.0/qt");
    // Every request and the WebSocket handshake end within these, also while a dropped socket
    // reconnects: a relay that accepts the connection and then stays silent fails them in time.
    int requestTimeoutMs = 15000;
    int handshakeTimeoutMs = 15000;
    int pingIntervalMs = 15000;   // keep-alive ping to the relay
    int silenceLimitMs = 35000;   // no message and no pong for this long: drop and reconnect
    int reconnectInitialMs = 500; // back-off doubles from here ...
    int reconnectMaxMs = 30000;   // ... up to this
};

// A message the relay delivered on a subscribed topic.
struct WcRelayMessage {
    QString topic;
    QString message;
    qint64 publishedAt = 0;
    int tag = 0;
};

// The connection to a WalletConnect relay: one WebSocket with the relay auth token, JSON-RPC
// requests with answers, subscription deliveries (each acknowledged), keep-alive pings, and
// reconnects with back-off that subscribe every topic again in one batch.
class WcRelay : public QObject {
    Q_OBJECT
public:
    // `identityKey` is the client's long-term Ed25519 key (it signs the auth token).
    WcRelay(WcRelayOptions options, SecureBytes identityKey, QObject* parent = nullptr);
    ~WcRelay() override;

    const WcRelayOptions& options() const { return m_options; }
    bool isConnected() const;

    // Connects when not connected; throws WcError when the relay cannot be reached, refuses, or has
    // not completed the handshake within `handshakeTimeoutMs`.
    QCoro::Task<void> connect();
    // Closes the socket for good: no reconnect, and later requests fail at once.
    void close();

    QCoro::Task<QString> subscribe(QString topic);
    QCoro::Task<void> unsubscribe(QString topic);
    QCoro::Task<void> publish(QString topic, QString message, int ttl, int tag, bool prompt = false);
    // The one-call session methods: the relay subscribes this client to the pairing (propose) or
    // session (approve) topic and delivers the enclosed messages.
    QCoro::Task<void> proposeSession(QString pairingTopic, QString sessionProposal, qint64 correlationId);
    QCoro::Task<void> approveSession(QJsonObject params);
    // Any relay method; answers its result, throws WcError with the relay's error.
    QCoro::Task<QJsonValue> request(QString method, QJsonObject params);

    QSet<QString> topics() const { return m_topics; }
    // How many requests wait for the relay's answer now.
    int pendingRequests() const { return int(m_pending.size()); }
    int reconnectCount() const { return m_reconnects; }

Q_SIGNALS:
    void messageReceived(const WcRelayMessage& message);
    void connected();
    void disconnected();

private:
    void openSocket();
    void onText(const QString& text);
    void onSocketClosed(const QString& reason);
    void onHandshakeTimeout();
    void scheduleReconnect();
    void onKeepAlive();
    QCoro::Task<void> resubscribe();
    void sendJson(const QJsonObject& obj);
    qint64 nextId();

    WcRelayOptions m_options;
    SecureBytes m_identity;
    QWebSocket* m_socket = nullptr;
    bool m_open = false;
    bool m_closing = false;
    int m_backoffMs = 0;
    int m_reconnects = 0;
    bool m_everConnected = false;
    std::optional<WcPromise<bool>> m_connecting;
    QHash<qint64, WcPromise<QJsonValue>> m_pending;
    QSet<QString> m_topics;
    QHash<QString, QString> m_subscriptionIds; // topic -> the relay's subscription id
    QTimer m_keepAlive;
    QTimer m_reconnectTimer;
    QTimer m_handshakeTimer;
    QElapsedTimer m_lastSeen;
    qint64 m_lastId = 0;
};

Q_DECLARE_METATYPE(WcRelayMessage)
