/*
 * Drives the dapp side of WalletConnect pairing for a sub device, and the screen logic that shows
 * the pairing code. The WcDapp functions share one process-wide client in state(): dappClient
 * creates it once, hooks logging handlers and starts it, and later calls reach it through
 * requireClient, which throws until then. AuthMixin walks a screen through pairing. prepare loads
 * the device key pair and tag, gets the client, connects one sessionConnect handler and publishes
 * a URI. A single-shot timer renews the code before expiry, and a connected session on one of the
 * screen's codes triggers dappSendAuthSub. Coroutines re-check a QPointer and an abandoned flag
 * after awaits, so late work stops instead of touching a gone screen.
 */
#include "app/wc/roles/wc_dapp.h"

#include "app/base/platform/platform.h"
#include "app/base/utils/app_utils.h"
#include "app/base/utils/file_logger.h"
#include "app/base/utils/loading.h"
#include "app/core/keys/device_keys.h"
#include "app/core/languages/translations.h"
#include "app/wc/core/wc_deadline.h"
#include "app/wc/roles/wc_flows.h"
#include "app/wc/roles/wc_settings.h"

#include <QDateTime>
#include <QJsonArray>
#include <QPointer>
#include <QUrl>

namespace WcDapp {
namespace {

// One client per process; a factory set by setClientFactory is used in place of makeDefaultClient.
struct State {
    WcClientPtr client;
    std::function<WcClientPtr(const QJsonObject&)> factory;
};
State& state() {
    static State s;
    return s;
}

// Throws rather than creating a client, so the request helpers need dappClient or dappGenClient to
// have finished first.
WcClientPtr requireClient() {
    if (!state().client)
        throw WcError(QStringLiteral("the dapp client has not been created"));
    return state().client;
}

void diag(const QString& text) {
    fLogger().i(QStringLiteral("wc dapp: ") + text);
}

} // namespace

void setClientFactory(std::function<WcClientPtr(const QJsonObject&)> factory) {
    state().factory = std::move(factory);
}
// Drops only this module's reference; the client lives on while any other holder keeps its
// shared_ptr.
void reset() {
    state().client.reset();
}
WcClientPtr currentClient() {
    return state().client;
}

WcClientPtr makeDefaultClient(const QJsonObject& metadata) {
    WcClientOptions options;
    options.name = QStringLiteral("dapp");
    options.relay = WcSettings::relayOptions(WcSettings::defaultRelay());
    options.metadata = metadata;
    return std::make_shared<WcSignClient>(options, &Platform::preferences(), &Platform::secureStore());
}

QCoro::Task<WcClientPtr> dappClient(std::optional<QJsonObject> metadata) {
    // A copy: `co_return` of the member itself would move it out of the state.
    WcClientPtr existing = state().client;
    if (existing)
        co_return existing;
    WcClientPtr client = co_await dappGenClient(std::move(metadata));
    co_return client;
}

// Each call creates a new client and replaces any stored one. Handlers are connected before start
// so events raised during it are logged. The client is stored only after start completes, so a
// failed start leaves the previous state in place.
QCoro::Task<WcClientPtr> dappGenClient(std::optional<QJsonObject> metadata) {
    const QJsonObject meta = metadata.value_or(WcSettings::dappMetadata());
    WcClientPtr client = state().factory ? state().factory(meta) : makeDefaultClient(meta);
    dappOnSubscribe(client);
    co_await client->start();
    state().client = client;
    co_return client;
}

// Each handler only logs; using the client itself as the context ties the connections to its
// lifetime.
void dappOnSubscribe(const WcClientPtr& client) {
    WcSignClient* c = client.get();
    QObject::connect(c, &WcSignClient::sessionConnect, c,
                     [](const WcSession& s) { diag(QStringLiteral("session connect ") + s.topic); });
    QObject::connect(c, &WcSignClient::sessionEvent, c, [](const QString& topic, const QJsonObject&) {
        diag(QStringLiteral("session event ") + topic);
    });
    QObject::connect(c, &WcSignClient::sessionDelete, c,
                     [](const QString& topic, qint64) { diag(QStringLiteral("session delete ") + topic); });
    QObject::connect(c, &WcSignClient::sessionExpire, c,
                     [](const QString& topic) { diag(QStringLiteral("session expire ") + topic); });
    QObject::connect(c, &WcSignClient::sessionUpdate, c, [](const QString& topic, const QJsonObject&) {
        diag(QStringLiteral("session update ") + topic);
    });
    QObject::connect(c, &WcSignClient::sessionPing, c,
                     [](const QString& topic, qint64) { diag(QStringLiteral("session ping ") + topic); });
    QObject::connect(c, &WcSignClient::proposalExpire, c,
                     [](qint64 id) { diag(QStringLiteral("proposal expire %1").arg(id)); });
}

// Requires one cosmos namespace on WcSettings::ChainId with the given methods and no events, plus
// an empty optional set; methods is also passed to connect on its own.
QCoro::Task<WcConnectResult> dappGenerateUri(QStringList methods) {
    WcClientPtr client = requireClient();
    const QJsonObject cosmos{{QStringLiteral("chains"), QJsonArray{QLatin1String(WcSettings::ChainId)}},
                             {QStringLiteral("methods"), QJsonArray::fromStringList(methods)},
                             {QStringLiteral("events"), QJsonArray()}};
    const QJsonObject required{{QStringLiteral("cosmos"), cosmos}};
    const QJsonObject optional;
    WcConnectResult result = co_await client->connect(required, optional, methods);
    co_return result;
}

// Completes when the peer approves; a refusal or failure comes out as the exception from awaiting
// approval.
QCoro::Task<QJsonObject> dappApproval(WcConnectResult response) {
    WcSession session = co_await response.approval;
    co_return session.toJson();
}

// onUri receives the URI before the wait for approval starts, so it can be shown while this
// coroutine waits.
QCoro::Task<QJsonObject> dappConnect(QStringList methods, std::function<void(QString)> onUri) {
    WcConnectResult response = co_await dappGenerateUri(methods);
    if (onUri)
        onUri(response.uri);
    QJsonObject session = co_await dappApproval(response);
    co_return session;
}

namespace {
// Sends method on the session's topic for the fixed chain; a session object without a topic yields
// an empty topic.
QCoro::Task<QJsonValue> send(QJsonObject session, QString method, QJsonValue params) {
    WcClientPtr client = requireClient();
    const QString topic = session.value(QStringLiteral("topic")).toString();
    const QString chain = QLatin1String(WcSettings::ChainId);
    QJsonValue answer = co_await client->request(topic, chain, method, params);
    co_return answer;
}
} // namespace

QCoro::Task<QJsonValue> dappRequesAuthSub(QJsonObject session, QJsonObject params) {
    const QString method = QStringLiteral("authSub");
    QJsonValue answer = co_await send(session, method, params);
    co_return answer;
}

QCoro::Task<QJsonValue> dappRequestAuth(QJsonObject session) {
    const QString method = QStringLiteral("auth");
    const QJsonObject params;
    QJsonValue answer = co_await send(session, method, params);
    co_return answer;
}

QCoro::Task<QJsonValue> dappRequestSignDirect(QJsonObject session) {
    const QString method = QStringLiteral("cosmos_signDirect");
    // The JSON text of an empty SignDoc (a text, not an object).
    const QJsonValue params(QStringLiteral(
        "{\"bodyBytes\":\"\",\"authInfoBytes\":\"\",\"chainId\":\"\",\"accountNumber\":\"0\"}"));
    QJsonValue answer = co_await send(session, method, params);
    co_return answer;
}

QCoro::Task<void> dappSendAuthSub(QString name, QString pri, QString pub, QJsonObject session,
                                  std::function<void(QString)> onStatus) {
    // Any exception, from the request or from registration, ends with a cleared status and a toast
    // of its message.
    QString failure;
    try {
        const QJsonObject params{{QStringLiteral("device_pubkey"), pub},
                                 {QStringLiteral("device_name"), name}};
        const QJsonValue answer = co_await dappRequesAuthSub(session, params);
        if (!answer.isObject())
            throw WcError(QStringLiteral("the answer is not a JSON object"));
        const QJsonObject obj = answer.toObject();
        const QJsonValue sign = obj.value(QStringLiteral("sign"));
        const QJsonValue nodeValue = obj.value(QStringLiteral("qiv_node"));
        const QString node = nodeValue.isString() ? nodeValue.toString() : QString();
        // A missing or null sign, or a qiv_node that is absent, not a string or empty, counts as a
        // bad answer: a status and a toast are shown and nothing is registered.
        if (sign.isUndefined() || sign.isNull() || node.isEmpty()) {
            onStatus(QStringLiteral("authorized, but returned parameter exception!"));
            AppUtils::showToasts(QStringLiteral("returns a parameter exception"));
            co_return;
        }
        onStatus(QStringLiteral("Authorized, device registering..."));
        // A sign value that is not an object becomes an empty object here.
        const QJsonObject signObject = sign.toObject();
        co_await WcFlows::current().subRegisterDevice(pri, pub, node, signObject);
        co_return;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // Reached only after an exception.
    onStatus(QString());
    AppUtils::showToasts(failure);
}

} // namespace WcDapp

namespace {

// Message of the timeout error raised when prepare or a republish misses the user deadline.
const QString k_mixinDeadline = QStringLiteral("relay: no answer from the relay in time");
// Delay before a failed renewal is tried again.
constexpr int RenewRetryMs = 10000;

} // namespace

// Single-shot: each timeout runs renew once, and scheduleRenewal or a failed renewal arms it
// again.
AuthMixin::AuthMixin(QObject* parent) : QObject(parent) {
    m_renewTimer.setSingleShot(true);
    connect(&m_renewTimer, &QTimer::timeout, this, [this] { renew(); });
}

// Explicitly cuts the sessionConnect handler on the shared client.
AuthMixin::~AuthMixin() {
    QObject::disconnect(m_connection);
}

QVariantMap AuthMixin::keyPairMap() const {
    return {{QStringLiteral("pri"), m_pri}, {QStringLiteral("pub"), m_pub}};
}

// Emits only on a real change. renew treats a non-empty status as a sign that the code has been
// answered.
void AuthMixin::setStatus(const QString& status) {
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

// Runs in three awaited stages, each followed by a check that the screen still exists and the
// deadline has not abandoned the work. m_pri, m_pub and m_tag are set only while the screen
// survives.
QCoro::Task<WcConnectResult> AuthMixin::prepare(QPointer<AuthMixin> self, std::shared_ptr<bool> abandoned) {
    const KeyPair pair = co_await DeviceKeys::getDeviceKeyPair(true);
    if (!self || *abandoned)
        throw WcError(QStringLiteral("the pairing screen was closed"));
    self->m_pri = pair.pri;
    self->m_pub = pair.pub;
    Q_EMIT self->keyPairChanged();
    const std::optional<QString> tag = co_await WcFlows::current().getDeviceTag();
    if (!self || *abandoned)
        throw WcError(QStringLiteral("the pairing screen was closed"));
    self->m_tag = tag.value_or(QString());
    const QJsonObject meta =
        WcSettings::metadata(self->m_tag, QStringLiteral("A vrek sub device that can request signed"));
    const WcClientPtr client = co_await WcDapp::dappClient(meta);
    if (!self || *abandoned)
        throw WcError(QStringLiteral("the pairing screen was closed"));
    if (!client)
        throw WcError(QStringLiteral("the dapp client has not been created"));
    // One handler per screen: a later initWc of this screen replaces it, and it goes with the screen.
    QObject::disconnect(self->m_connection);
    // A raw pointer is safe to capture because screen is also the connection context: Qt drops the
    // connection when the screen is destroyed, so the lambda never runs on a dead object.
    AuthMixin* screen = self.data();
    self->m_connection =
        QObject::connect(client.get(), &WcSignClient::sessionConnect, screen,
                         [screen](const WcSession& s) { screen->onSessionConnect(s.toJson()); });
    // renewal is false because the first code replaces nothing.
    WcConnectResult response = co_await publishNewUri(self, abandoned, false);
    co_return response;
}

// If prepare throws or misses the deadline, abandoned is set so its still-running stages stop at
// their next check.
QCoro::Task<void> AuthMixin::initWc() {
    // The loading indicator is dismissed on every path before any result is shown.
    DismissLoading dismiss = showLoading();
    QPointer<AuthMixin> self(this);
    const auto abandoned = std::make_shared<bool>(false);
    std::optional<WcConnectResult> response;
    QString failure;
    try {
        // From opening the screen to the code shown, within the deadline.
        QCoro::Task<WcConnectResult> preparing =
            wcWithin(WcSettings::userDeadlineMs(), prepare(self, abandoned), WcError(k_mixinDeadline));
        response = co_await std::move(preparing);
    } catch (const std::exception& e) {
        *abandoned = true;
        failure = QString::fromUtf8(e.what());
    }
    co_await dismiss();
    if (!self)
        co_return; // the screen went away: nobody to tell
    if (!response) {
        AppUtils::showToasts(failure);
        co_return;
    }
    // Not awaited: requestAuth keeps waiting for approval after initWc ends.
    requestAuth(*response);
}

QCoro::Task<WcConnectResult> AuthMixin::publishNewUri(QPointer<AuthMixin> self,
                                                      std::shared_ptr<bool> abandoned, bool renewal) {
    const QStringList methods{QStringLiteral("authSub")};
    WcConnectResult response = co_await WcDapp::dappGenerateUri(methods);
    if (!self || *abandoned)
        throw WcError(QStringLiteral("the pairing screen was closed"));
    self->publish(response, renewal);
    co_return response;
}

// On renewal the old topic and expiry are kept, so isShownPairing still accepts a peer that
// scanned the old code just before the swap, until that code expires.
void AuthMixin::publish(const WcConnectResult& response, bool renewal) {
    if (renewal) {
        m_replacedTopic = m_pairingTopic;
        m_replacedExpiry = m_expiry;
    }
    m_pairingTopic = response.pairingTopic;
    m_expiry = response.expiryTimestamp;
    // The relay address is percent-encoded: its ":", "/", "?" and "&" would otherwise run into the
    // URI's own syntax, and a standard URI parser would no longer read the topic and version.
    m_wcUri = WcWallet::wcUriTrim(response.uri) + QStringLiteral("&relay-url=") +
              QString::fromLatin1(QUrl::toPercentEncoding(WcSettings::defaultRelay()));
    // A new code re-arms the once-only toast for failed renewals.
    m_renewFailureShown = false;
    Q_EMIT wcUriChanged();
    scheduleRenewal();
}

void AuthMixin::scheduleRenewal() {
    // Renewed before it expires; a code without an expiry stays.
    if (m_expiry <= 0)
        return;
    // Example: expiry 1000 s, now 990000 ms and lead 5000 ms give 1000000 - 990000 - 5000 = 5000
    // ms. An overdue code gives a negative delay, clamped to 0 so renewal starts at once.
    const qint64 due = m_expiry * 1000 - QDateTime::currentMSecsSinceEpoch() - m_renewLeadMs;
    m_renewTimer.start(int(qMax<qint64>(0, due)));
}

// Reschedules only while a renewal is pending, so a stopped timer, such as after the code was
// answered, is not restarted.
void AuthMixin::setRenewLeadMs(qint64 ms) {
    m_renewLeadMs = ms;
    if (m_renewTimer.isActive())
        scheduleRenewal();
}

// Wraps publishNewUri in the user deadline. Any failure becomes nullopt, with its message written
// through failure, which must point to a live string.
QCoro::Task<std::optional<WcConnectResult>> AuthMixin::publishNewUriWithin(QPointer<AuthMixin> self,
                                                                           bool renewal, QString* failure) {
    const auto abandoned = std::make_shared<bool>(false);
    try {
        QCoro::Task<WcConnectResult> making = wcWithin(
            WcSettings::userDeadlineMs(), publishNewUri(self, abandoned, renewal), WcError(k_mixinDeadline));
        WcConnectResult response = co_await std::move(making);
        co_return response;
    } catch (const std::exception& e) {
        *abandoned = true;
        *failure = QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

// dismiss is awaited before the screen is checked or told anything.
QCoro::Task<void> AuthMixin::showNewUri(DismissLoading dismiss) {
    QPointer<AuthMixin> self(this);
    QString failure;
    QCoro::Task<std::optional<WcConnectResult>> making = publishNewUriWithin(self, false, &failure);
    const std::optional<WcConnectResult> response = co_await std::move(making);
    co_await dismiss();
    if (!self)
        co_return; // the screen went away: nobody to tell
    if (!response) {
        AppUtils::showToasts(failure);
        co_return;
    }
    requestAuth(*response);
}

QCoro::Task<WcConnectResult> AuthMixin::generateWcUri() {
    QPointer<AuthMixin> self(this);
    const auto abandoned = std::make_shared<bool>(false);
    WcConnectResult response = co_await publishNewUri(self, abandoned, false);
    co_return response;
}

// Marks success only if the approved pairing is still one this screen shows; a refusal or a
// replaced pairing ends quietly.
QCoro::Task<void> AuthMixin::requestAuth(WcConnectResult response) {
    QPointer<AuthMixin> self(this);
    try {
        co_await WcDapp::dappApproval(response);
    } catch (const std::exception&) {
        co_return; // the pairing was refused or replaced; the screen shows the next one
    }
    if (self && self->isShownPairing(response.pairingTopic))
        self->setStatus(QStringLiteral("Successfully scanned the code and will be authorized soon"));
}

QCoro::Task<void> AuthMixin::refreshWcUri() {
    // Clearing the status also lets renew replace codes again.
    setStatus(QString());
    // A refresh asked for by the user replaces the code outright.
    m_replacedTopic.clear();
    m_replacedExpiry = 0;
    DismissLoading dismiss = showLoading();
    co_await showNewUri(dismiss);
}

// Skips when the screen already shows a status or has no code yet.
QCoro::Task<void> AuthMixin::renew() {
    // Once a main device has answered the shown code, it is not replaced.
    if (!m_status.isEmpty() || m_pairingTopic.isEmpty())
        co_return;
    QPointer<AuthMixin> self(this);
    QString failure;
    QCoro::Task<std::optional<WcConnectResult>> making = publishNewUriWithin(self, true, &failure);
    const std::optional<WcConnectResult> response = co_await std::move(making);
    if (!self)
        co_return;
    if (!response) {
        // Tried again a little later; the user hears of it once.
        if (!m_renewFailureShown)
            AppUtils::showToasts(failure);
        m_renewFailureShown = true;
        // Example: two failed attempts show one toast and retry every 10 s, until one succeeds and
        // publish resets the flag.
        m_renewTimer.start(RenewRetryMs);
        co_return;
    }
    requestAuth(*response);
}

// Example: after a renewal from topic A with expiry 1000 to topic B, B matches, and A matches
// while the clock reads below 1000 s.
bool AuthMixin::isShownPairing(const QString& pairingTopic) const {
    if (pairingTopic.isEmpty())
        return false;
    if (pairingTopic == m_pairingTopic)
        return true;
    return pairingTopic == m_replacedTopic && m_replacedExpiry > QDateTime::currentSecsSinceEpoch();
}

// Both starters drop the returned task, so each coroutine handles its own errors.
void AuthMixin::startInitWc() {
    initWc();
}
void AuthMixin::startRefreshWcUri() {
    refreshWcUri();
}

// An empty session only sets an error status.
void AuthMixin::onSessionConnect(const QJsonObject& session) {
    if (session.isEmpty()) {
        setStatus(Translations::text(QStringLiteral("wc_auth_data_error")));
        return;
    }
    // Only the pairings of this screen's codes belong to it.
    if (!isShownPairing(session.value(QStringLiteral("pairingTopic")).toString()))
        return;
    // The code has been answered, so renewal stops; the status set here also makes any renew
    // already due return at once.
    m_renewTimer.stop();
    setStatus(QStringLiteral("Authorizing..."));
    QPointer<AuthMixin> self(this);
    // The callback checks self because dappSendAuthSub can finish after the screen is gone.
    WcDapp::dappSendAuthSub(m_tag, m_pri, m_pub, session, [self](const QString& status) {
        if (self)
            self->setStatus(status);
    });
}
