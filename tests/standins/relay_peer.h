#pragma once

#include "app/wc/core/wc_crypto.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

#include <functional>
#include <memory>

// Raw clients of the relay stand-in for its tests and its benchmark: tokens with any claims, a
// WebSocket peer that speaks JSON-RPC by hand (so a test decides what it acknowledges), and plain
// TCP connections that never finish a handshake.
namespace RelayPeer {

// Spins the event loop until `done` holds or `ms` pass; answers whether it held.
inline bool waitUntil(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        // Waits for the next event (at most a few milliseconds) instead of spinning.
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The claims a client of the official SDK puts in its token, for `audience`, now.
inline QJsonObject standardClaims(const SecureBytes& key, const QString& audience) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return QJsonObject{{QStringLiteral("iss"), WcCrypto::didKeyOf(WcCrypto::ed25519PublicKey(key))},
                       {QStringLiteral("sub"), QString::fromLatin1(WcCrypto::randomBytes(32).toHex())},
                       {QStringLiteral("aud"), audience},
                       {QStringLiteral("iat"), now},
                       {QStringLiteral("exp"), now + 86400}};
}

// An EdDSA token over `claims`, signed with `key`.
inline QString token(const SecureBytes& key, const QJsonObject& claims) {
    const QString input = WcCrypto::base64Url(R"({"alg":"EdDSA","typ":"JWT"})") + QLatin1Char('.') +
                          WcCrypto::base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    return input + QLatin1Char('.') + WcCrypto::base64Url(WcCrypto::ed25519Sign(key, input.toLatin1()));
}

// The query a client sends with its upgrade request.
inline QString connectQuery(const QString& token, const QString& projectId = QStringLiteral("p")) {
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("auth"), token);
    q.addQueryItem(QStringLiteral("projectId"), projectId);
    return q.toString(QUrl::FullyEncoded);
}

// A WebSocket client that answers nothing by itself: every message it gets is kept.
class Peer : public QObject {
public:
    // Opens "<relayUrl>/?auth=<token>&projectId=p".
    Peer(const QString& relayUrl, const QString& token, QObject* parent = nullptr) : QObject(parent) {
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, this, [this](const QString& t) {
            received << QJsonDocument::fromJson(t.toUtf8()).object();
        });
        QUrl u(relayUrl);
        u.setPath(QStringLiteral("/"));
        u.setQuery(connectQuery(token));
        m_socket.open(u);
    }
    // A peer of a fresh identity with a standard token.
    static std::unique_ptr<Peer> fresh(const QString& relayUrl, SecureBytes* keyOut = nullptr) {
        const SecureBytes key = WcCrypto::generateEd25519().privateKey;
        if (keyOut)
            *keyOut = key;
        return std::make_unique<Peer>(relayUrl, token(key, standardClaims(key, relayUrl)));
    }

    QWebSocket& socket() { return m_socket; }
    bool waitOpen(int ms = 10000) {
        return waitUntil([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, ms);
    }
    bool waitClosed(int ms = 10000) {
        return waitUntil([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, ms);
    }

    void send(const QJsonObject& o) {
        m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    }
    // Sends one request and waits for its answer (an empty object when none came).
    QJsonObject call(const QString& method, const QJsonObject& params, int ms = 10000) {
        const QString id = QString::number(++m_nextId + 1000000000000000000LL);
        send(QJsonObject{{QStringLiteral("id"), id},
                         {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                         {QStringLiteral("method"), method},
                         {QStringLiteral("params"), params}});
        QJsonObject answer;
        waitUntil(
            [&] {
                for (const QJsonObject& o : std::as_const(received)) {
                    if (o.value(QStringLiteral("id")) == QJsonValue(id) &&
                        !o.contains(QStringLiteral("method"))) {
                        answer = o;
                        return true;
                    }
                }
                return false;
            },
            ms);
        return answer;
    }
    QJsonObject publish(const QString& topic, const QString& message, const QJsonValue& ttl = 300,
                        int tag = 1) {
        QJsonObject params{{QStringLiteral("topic"), topic},
                           {QStringLiteral("message"), message},
                           {QStringLiteral("tag"), tag}};
        if (!ttl.isUndefined())
            params.insert(QStringLiteral("ttl"), ttl);
        return call(QStringLiteral("irn_publish"), params);
    }
    QJsonObject subscribe(const QString& topic) {
        return call(QStringLiteral("irn_subscribe"), QJsonObject{{QStringLiteral("topic"), topic}});
    }
    // The deliveries received so far.
    QList<QJsonObject> deliveries() const {
        QList<QJsonObject> out;
        for (const QJsonObject& o : received)
            if (o.value(QStringLiteral("method")).toString() == QLatin1String("irn_subscription"))
                out << o;
        return out;
    }
    // The acknowledgement of delivery `id`, as a client sends it.
    void ack(const QJsonValue& id) {
        send(QJsonObject{{QStringLiteral("id"), id},
                         {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                         {QStringLiteral("result"), true}});
    }

    QList<QJsonObject> received;

private:
    QWebSocket m_socket;
    qint64 m_nextId = 0;
};

inline QString errorMessageOf(const QJsonObject& answer) {
    return answer.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
}

} // namespace RelayPeer
