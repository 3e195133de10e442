#pragma once

// What the parts of the sign client share (its RPC, pairing, session and auth files): store ids,
// time, key parsing, the session namespace rules, and who answers for a client.

#include "app/wc/core/wc_error.h"
#include "app/wc/core/wc_sign_client.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

namespace WcSignInternal {

constexpr qint64 SessionSeconds = 7 * 24 * 3600;
constexpr qint64 PairingSeconds = 30 * 24 * 3600;

inline const QJsonValue True(true);
inline const WcError Closed(QStringLiteral("wc: the client was closed"));

inline qint64 nowSeconds() {
    return QDateTime::currentSecsSinceEpoch();
}
// Names of the client's keys in its store.
inline QString symId(const QString& topic) {
    return QStringLiteral("sym_") + topic;
}
inline QString privId(const QString& publicKeyHex) {
    return QStringLiteral("priv_") + publicKeyHex;
}
// The bytes of a hex key of `size` bytes from a message; throws when it is not one.
inline QByteArray hexBytes(const QString& hex, int size) {
    const QByteArray b = QByteArray::fromHex(hex.toLatin1());
    if (b.size() != size || hex.size() != size * 2)
        throw WcError(QStringLiteral("wc: bad key in message"));
    return b;
}

// Session namespaces (defined with the sessions).
QJsonArray collect(const QJsonObject& namespaces, const QString& key);
QJsonArray chainsOfAccounts(const QJsonObject& namespaces);
QJsonArray methodsOnChain(const QJsonObject& namespaces, const QString& chainId);

} // namespace WcSignInternal

// Who answers for a client: the client itself while it serves, else (once retired or deleted) the
// successor it was retired in favour of. Coroutines that wait for the user hold this instead of
// `this`, so they never resume on a deleted client.
struct WcSignClient::Lifeline {
    WcSignClient* client = nullptr;
    QPointer<WcSignClient> successor;

    WcSignClient* answerer() const {
        if (client && !client->m_retired)
            return client;
        return successor ? successor->m_life->answerer() : nullptr;
    }
};
