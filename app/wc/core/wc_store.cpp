/*
 * Keeps a WalletConnect client's pairings, sessions, per-topic request-id history and keys in
 * memory, and mirrors them to two backends. Each change to pairings, sessions or history calls
 * persist, which rewrites the whole JSON record in the preferences. Key bytes go only to the
 * secure store, one entry per id, and the record lists just the ids. load must run first: it
 * empties the maps, rebuilds them from the record, then awaits one secure-store read per listed
 * id. After detach, persist writes nothing, and setKey and removeKey skip the secure store, though
 * the in-memory maps still change.
 */
#include "app/wc/core/wc_store.h"

#include "app/base/platform/preferences.h"
#include "app/base/platform/secure_store.h"
#include "app/wc/core/wc_crypto.h"

#include <QJsonArray>
#include <QJsonDocument>

QJsonObject WcPairing::toJson() const {
    return {{QStringLiteral("topic"), topic},
            {QStringLiteral("expiry"), expiry},
            {QStringLiteral("active"), active},
            {QStringLiteral("peerMetadata"), peerMetadata},
            {QStringLiteral("methods"), methods}};
}

// Missing or wrong-typed fields fall back to defaults: empty topic, expiry 0, active false. load
// drops any entry whose topic comes back empty.
WcPairing WcPairing::fromJson(const QJsonObject& json) {
    WcPairing p;
    p.topic = json.value(QStringLiteral("topic")).toString();
    p.expiry = qint64(json.value(QStringLiteral("expiry")).toDouble());
    p.active = json.value(QStringLiteral("active")).toBool();
    p.peerMetadata = json.value(QStringLiteral("peerMetadata")).toObject();
    p.methods = json.value(QStringLiteral("methods")).toString();
    return p;
}

WcStore::WcStore(QString name, Preferences* preferences, SecureStore* secureStore)
    : m_name(std::move(name)), m_prefs(preferences), m_secure(secureStore) {}

QCoro::Task<void> WcStore::load() {
    // Clearing first makes load a full reload, so entries absent from the stored record do not
    // survive a second call.
    m_pairings.clear();
    m_sessions.clear();
    m_keys.clear();
    m_history.clear();
    // A missing preference gives an empty string, and malformed JSON gives the same result: an
    // empty object. Every loop below then sees empty arrays, and the store starts empty.
    const QString text = m_prefs->getString(preferenceKey()).value_or(QString());
    const QJsonObject record = QJsonDocument::fromJson(text.toUtf8()).object();
    for (const QJsonValue& v : record.value(QStringLiteral("pairings")).toArray()) {
        WcPairing p = WcPairing::fromJson(v.toObject());
        // Entries without a topic could never be looked up, so they are dropped; a repeated topic
        // keeps the last one read.
        if (!p.topic.isEmpty())
            m_pairings.insert(p.topic, p);
    }
    for (const QJsonValue& v : record.value(QStringLiteral("sessions")).toArray()) {
        const WcSession s = WcSession::fromJson(v.toObject());
        if (!s.topic.isEmpty())
            m_sessions.insert(s.topic, s);
    }
    const QJsonObject history = record.value(QStringLiteral("history")).toObject();
    for (auto it = history.begin(); it != history.end(); ++it) {
        // operator[] creates the topic's list, so a topic stored with an empty array still gets an
        // entry.
        QList<qint64>& seen = m_history[it.key()];
        for (const QJsonValue& v : it.value().toArray())
            seen.append(qint64(v.toDouble()));
    }
    // The record holds only key ids; each key's hex text is fetched from the secure store, one
    // awaited read per id, in record order.
    const QJsonArray ids = record.value(QStringLiteral("keys")).toArray();
    for (const QJsonValue& v : ids) {
        const QString id = v.toString();
        const QString entry = secureKey(id);
        const std::optional<QString> hex = co_await m_secure->read(entry);
        // An id whose secure entry is missing or empty is skipped, so hasKey answers false for it.
        // The next persist then leaves it out of the record.
        if (hex && !hex->isEmpty())
            m_keys.insert(id, SecureBytes::fromByteArray(QByteArray::fromHex(hex->toLatin1())));
    }
}

// Returns a copy of the stored identity. On first use it generates an Ed25519 pair and keeps only
// the private half, through setKey, so the key is recorded before it is returned.
QCoro::Task<SecureBytes> WcStore::identityKey() {
    const QString id = QStringLiteral("identity");
    if (std::optional<SecureBytes> k = key(id))
        co_return SecureBytes(*k);
    WcCrypto::Ed25519KeyPair pair = WcCrypto::generateEd25519();
    co_await setKey(id, pair.privateKey);
    co_return pair.privateKey;
}

std::optional<SecureBytes> WcStore::key(const QString& id) const {
    auto it = m_keys.constFind(id);
    if (it == m_keys.constEnd())
        return std::nullopt;
    return *it;
}

QCoro::Task<void> WcStore::setKey(QString id, SecureBytes key) {
    // The hex text is taken before key is moved into the map.
    const QString hex = key.toHex();
    m_keys.insert(id, std::move(key));
    // The record is rewritten before the secure write is awaited, so it already lists the id while
    // that write is pending.
    persist();
    if (m_detached)
        co_return;
    const QString entry = secureKey(id);
    co_await m_secure->write(entry, hex);
}

QCoro::Task<void> WcStore::removeKey(QString id) {
    // For an unknown id nothing is persisted or deleted.
    if (!m_keys.remove(id))
        co_return;
    persist();
    if (m_detached)
        co_return;
    const QString entry = secureKey(id);
    co_await m_secure->remove(entry);
}

std::optional<WcPairing> WcStore::pairing(const QString& topic) const {
    auto it = m_pairings.constFind(topic);
    if (it == m_pairings.constEnd())
        return std::nullopt;
    return *it;
}

void WcStore::savePairing(const WcPairing& pairing) {
    m_pairings.insert(pairing.topic, pairing);
    persist();
}

void WcStore::removePairing(const QString& topic) {
    // The history is removed before the ||, so short-circuiting cannot skip it; persist runs if
    // either map lost an entry.
    const bool history = m_history.remove(topic);
    if (m_pairings.remove(topic) || history)
        persist();
}

std::optional<WcSession> WcStore::session(const QString& topic) const {
    auto it = m_sessions.constFind(topic);
    if (it == m_sessions.constEnd())
        return std::nullopt;
    return *it;
}

void WcStore::saveSession(const WcSession& session) {
    m_sessions.insert(session.topic, session);
    persist();
}

void WcStore::removeSession(const QString& topic) {
    // As in removePairing, the topic's request history goes with it.
    const bool history = m_history.remove(topic);
    if (m_sessions.remove(topic) || history)
        persist();
}

// Example: with 512 ids already stored, a new id makes 513 and the oldest is dropped. A duplicate
// returns false without persisting.
bool WcStore::noteRequest(const QString& topic, qint64 id) {
    QList<qint64>& seen = m_history[topic];
    if (seen.contains(id))
        return false;
    seen.append(id);
    if (seen.size() > MaxHistoryPerTopic)
        seen.removeFirst();
    persist();
    return true;
}

// The ids are captured before m_keys is cleared, so their secure entries can still be found. The
// record goes at once; the secure entries go one awaited removal at a time.
QCoro::Task<void> WcStore::clear() {
    const QStringList ids = m_keys.keys();
    m_pairings.clear();
    m_sessions.clear();
    m_keys.clear();
    m_history.clear();
    m_prefs->remove(preferenceKey());
    for (const QString& id : ids) {
        const QString entry = secureKey(id);
        co_await m_secure->remove(entry);
    }
}

// Builds the whole record from the four maps on every call and overwrites the preference. Array
// order follows QHash iteration.
void WcStore::persist() {
    if (m_detached)
        return;
    QJsonArray pairings;
    for (const WcPairing& p : std::as_const(m_pairings))
        pairings.append(p.toJson());
    QJsonArray sessions;
    for (const WcSession& s : std::as_const(m_sessions))
        sessions.append(s.toJson());
    QJsonArray keys;
    for (auto it = m_keys.constBegin(); it != m_keys.constEnd(); ++it)
        keys.append(it.key());
    QJsonObject history;
    for (auto it = m_history.constBegin(); it != m_history.constEnd(); ++it) {
        QJsonArray ids;
        for (qint64 id : it.value())
            ids.append(double(id));
        history.insert(it.key(), ids);
    }
    const QJsonObject record{{QStringLiteral("pairings"), pairings},
                             {QStringLiteral("sessions"), sessions},
                             {QStringLiteral("keys"), keys},
                             {QStringLiteral("history"), history}};
    m_prefs->setString(preferenceKey(),
                       QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
}
