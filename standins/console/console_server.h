#pragma once

#include "console_hooks.h"
#include "console_login.h"
#include "standin_http.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class MemoryKeyStore;
class MemoryPreferences;
class WcSignClient;

// The management console stand-in: a web page at "/login/" and the dapp behind it. The page shows a
// WalletConnect pairing code (text and QR picture); once the main device approves the session, the
// console logs in with "auth", checks the answer (the user key's signature over the payload, the
// login's expiry, the address the session approved) and that the signer owns a network whose
// devices the master key opens, then lists the devices and services. Publishing or removing a
// service asks the main device to "sign" the change; the console checks that the network's owner
// signed exactly that change before it writes it into the center's network map. The master key
// stays in this process: the page never receives it, and no log carries it.
class ConsoleServer : public QObject {
    Q_OBJECT
public:
    struct Settings {
        QString relayUrl;
        QString projectId;
        QString siteUrl; // the console's own address (its WalletConnect metadata)
        std::shared_ptr<NetworkDirectory> directory;
        // Milliseconds since the epoch; none: the system clock.
        std::function<qint64()> clock = {};
    };
    static constexpr const char* kChainId = "cosmos:merovan-dev-1";

    explicit ConsoleServer(Settings settings, QObject* parent = nullptr);
    ~ConsoleServer() override;

    StandinAnswer handle(const StandinRequest& request);

    // What the page shows: {"phase", "uri", "expiry", "address", "devices", "services", "waiting",
    // "notice", "error"}; phase is "starting", "pairing", "signing_in" or "ready".
    QJsonObject state();

private:
    enum class Phase { Starting, Pairing, SigningIn, Ready };

    StandinAnswer page(const QString& resource, const QByteArray& contentType) const;
    StandinAnswer publish(const QJsonObject& body);
    StandinAnswer remove(const QJsonObject& body);
    void logout();
    // A new pairing code when none is shown or the shown one is about to expire.
    void ensurePairing();
    void startPairing();
    void refreshNetwork();
    void setNotice(const QString& text, bool error);
    qint64 nowMs() const;

    QCoro::Task<void> ensureClient();
    QCoro::Task<void> pairAndLogIn(int generation);
    // Asks the main device to sign `message`, checks the owner's signature and then applies `apply`.
    QCoro::Task<void> signAndApply(int generation, QByteArray message, QString waitingText,
                                   std::function<QString()> apply, QString doneText);

    Settings m_settings;
    std::unique_ptr<MemoryPreferences> m_prefs;
    std::unique_ptr<MemoryKeyStore> m_keys;
    std::shared_ptr<WcSignClient> m_client;
    bool m_clientStarted = false;
    // The flows under way (pairing, sign-in, a change waiting for the main device, ending a
    // session): each holds a copy while it runs, so the destructor can let them end first.
    std::shared_ptr<int> m_running = std::make_shared<int>(0);

    Phase m_phase = Phase::Starting;
    int m_generation = 0; // a logout or a new code makes the flows of the old one stale
    bool m_pairingUnderway = false;
    QString m_uri;
    qint64 m_uriExpiry = 0;
    QJsonObject m_session;
    std::optional<ConsoleLogin::Login> m_login;
    QList<ConsoleLogin::Device> m_devices;
    QList<ConsoleLogin::Service> m_services;
    qint64 m_nextServiceId = 1;
    QString m_waiting;
    QString m_notice;
    bool m_noticeIsError = false;
};
