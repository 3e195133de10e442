#pragma once

#include "wc_test_support.h"

#include "app/wc/core/wc_crypto.h"
#include "app/wc/core/wc_envelope.h"
#include "app/wc/core/wc_relay.h"

#include <QJsonDocument>

#include <memory>

// The dapp side of a session driven by hand: it holds the session key, so it can send what our dapp
// role never would (replayed ids, ids that are not integers, updates of a session it does not
// control), and it reads every answer on the session topic.
class HostilePeer : public QObject {
public:
    HostilePeer(const QString& relayUrl, QString topic, SecureBytes key)
        : m_topic(std::move(topic)), m_key(std::move(key)) {
        WcRelayOptions o;
        o.relayUrl = relayUrl;
        o.projectId = QStringLiteral("0123456789abcdef0123456789abcdef");
        m_relay = std::make_unique<WcRelay>(o, WcCrypto::generateEd25519().privateKey);
        connect(m_relay.get(), &WcRelay::messageReceived, this, [this](const WcRelayMessage& m) {
            if (m.topic != m_topic)
                return;
            try {
                const QByteArray plain = WcEnvelope::open(WcEnvelope::parse(m.message), m_key);
                received.append(QJsonDocument::fromJson(plain).object());
            } catch (const std::exception&) {
            }
        });
        TestWait::run(m_relay->subscribe(m_topic));
    }

    QList<QJsonObject> received;

    const QString& topic() const { return m_topic; }
    // Seals the JSON text in a fresh envelope and publishes it; answers the envelope.
    QString sendText(const QByteArray& json, int tag = 1108) {
        const QString envelope = WcEnvelope::encodeType0(m_key, json);
        publish(envelope, tag);
        return envelope;
    }
    QString send(const QJsonObject& payload, int tag = 1108) {
        return sendText(QJsonDocument(payload).toJson(QJsonDocument::Compact), tag);
    }
    void publish(const QString& envelope, int tag = 1108) {
        TestWait::run(m_relay->publish(m_topic, envelope, 300, tag, true));
    }
    static QJsonObject sessionRequest(const QJsonValue& id, const QString& method, const QJsonValue& params,
                                      const QString& chainId = QStringLiteral("cosmos:merovan-dev-1")) {
        return {
            {QStringLiteral("id"), id},
            {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
            {QStringLiteral("method"), QStringLiteral("wc_sessionRequest")},
            {QStringLiteral("params"),
             QJsonObject{{QStringLiteral("request"), QJsonObject{{QStringLiteral("method"), method},
                                                                 {QStringLiteral("params"), params},
                                                                 {QStringLiteral("expiryTimestamp"),
                                                                  QDateTime::currentSecsSinceEpoch() + 300}}},
                         {QStringLiteral("chainId"), chainId}}}};
    }
    static QJsonObject rpc(qint64 id, const QString& method, const QJsonObject& params) {
        return {{QStringLiteral("id"), id},
                {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                {QStringLiteral("method"), method},
                {QStringLiteral("params"), params}};
    }

    // The answers with `id` received so far.
    QList<QJsonObject> answers(qint64 id) const {
        QList<QJsonObject> out;
        for (const QJsonObject& m : received)
            if (!m.contains(QStringLiteral("method")) &&
                m.value(QStringLiteral("id")).toDouble() == double(id))
                out.append(m);
        return out;
    }
    // Waits for the first answer with `id`.
    std::optional<QJsonObject> answer(qint64 id, int ms = 20000) {
        if (!WcTest::waitUntil([&] { return !answers(id).isEmpty(); }, ms))
            return std::nullopt;
        return answers(id).first();
    }
    // Sends a ping and waits for its answer: the wallet handles a topic's messages in the order the
    // relay delivers them, so everything sent before has been taken (or dropped) by then.
    bool settle() {
        const qint64 id = ++m_pingId;
        send(rpc(id, QStringLiteral("wc_sessionPing"), {}), 1114);
        return answer(id).has_value();
    }

private:
    QString m_topic;
    SecureBytes m_key;
    std::unique_ptr<WcRelay> m_relay;
    qint64 m_pingId = 1700000000000000;
};
