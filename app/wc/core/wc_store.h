#pragma once

#include "app/core/keys/secure_bytes.h"
#include "app/wc/core/wc_session.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class Preferences;
class SecureStore;

// A pairing this client knows: its topic and expiry; its symmetric key lives in the key store.
struct WcPairing {
    QString topic;
    qint64 expiry = 0;
    bool active = false;
    QJsonObject peerMetadata;
    QString methods;

    QJsonObject toJson() const;
    static WcPairing fromJson(const QJsonObject& json);
};

// The client's own persistent store. Pairings and sessions (records without key material) and the
// request ids each topic has seen are kept as one JSON record in the preferences under
// "wc_client_<name>"; every key (pairing and
// session symmetric keys, this client's X25519 private keys, the relay identity) is kept in the
// secure store under "wc_<name>_key_<id>", never in the preferences and never in a log.
class WcStore {
public:
    WcStore(QString name, Preferences* preferences, SecureStore* secureStore);

    // Reads the records and every key they name.
    QCoro::Task<void> load();

    // The long-term Ed25519 relay identity; made and stored on first use.
    QCoro::Task<SecureBytes> identityKey();

    std::optional<SecureBytes> key(const QString& id) const;
    bool hasKey(const QString& id) const { return m_keys.contains(id); }
    QCoro::Task<void> setKey(QString id, SecureBytes key);
    QCoro::Task<void> removeKey(QString id);

    QList<WcPairing> pairings() const { return m_pairings.values(); }
    std::optional<WcPairing> pairing(const QString& topic) const;
    void savePairing(const WcPairing& pairing);
    void removePairing(const QString& topic);

    // Sessions, kept in the record in WalletConnect's structure (`WcSession::toJson`).
    QList<WcSession> sessions() const { return m_sessions.values(); }
    std::optional<WcSession> session(const QString& topic) const;
    void saveSession(const WcSession& session);
    void removeSession(const QString& topic);

    // The ids of the requests peers sent on a topic (the newest `MaxHistoryPerTopic`, kept with the
    // topic's pairing or session): records `id` and answers true, or answers false when the topic
    // has seen it already.
    bool noteRequest(const QString& topic, qint64 id);
    static constexpr int MaxHistoryPerTopic = 512;

    // Forgets everything this store holds, in the preferences and in the secure store.
    QCoro::Task<void> clear();
    // From now on this instance writes nothing more (another instance of the same name has taken
    // over the record and the keys).
    void detach() { m_detached = true; }

    QString preferenceKey() const { return QStringLiteral("wc_client_") + m_name; }
    QString secureKey(const QString& id) const { return QStringLiteral("wc_%1_key_%2").arg(m_name, id); }

private:
    void persist();

    QString m_name;
    Preferences* m_prefs;
    SecureStore* m_secure;
    QHash<QString, WcPairing> m_pairings;
    QHash<QString, WcSession> m_sessions;
    QHash<QString, SecureBytes> m_keys;
    QHash<QString, QList<qint64>> m_history;
    bool m_detached = false;
};
