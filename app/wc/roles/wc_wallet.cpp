#include "app/wc/roles/wc_wallet.h"

#include "app/base/platform/platform.h"
#include "app/base/stores/storage_utils.h"
#include "app/base/utils/app_utils.h"
#include "app/base/utils/file_logger.h"
#include "app/base/utils/loading.h"
#include "app/core/accounts/accounts_store.h"
#include "app/core/languages/translations.h"
#include "app/wc/core/wc_crypto.h"
#include "app/wc/core/wc_deadline.h"
#include "app/wc/core/wc_uri.h"
#include "app/wc/roles/wc_errors.h"
#include "app/wc/roles/wc_handlers.h"
#include "app/wc/roles/wc_namespaces.h"
#include "app/wc/roles/wc_settings.h"
#include "app/wc/roles/wc_sheet.h"
#include "korvex/models/ordered_json.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace WcWallet {
namespace {

struct State {
    QMap<QString, WcClientPtr> clients;
    std::optional<WcInfo> memo;
    QSet<QString> pairing; // codes being paired now (trimmed)
    ClientFactory factory;
    std::function<void()> goBack;
};
State& state() {
    static State s;
    return s;
}

constexpr int MaxInfos = 100;
constexpr int MaxUris = 500;

QString relayOf(const QString& uri) {
    const int q = uri.indexOf(QLatin1Char('?'));
    if (q < 0)
        return {};
    const QUrlQuery query(uri.mid(q + 1));
    return query.queryItemValue(QStringLiteral("relay-url"), QUrl::FullyDecoded);
}

void diag(const QString& text) {
    fLogger().i(QStringLiteral("wc: ") + text);
}

// An auth request's payload parameters with their keys in the order they are signed.
OrderedJson authPayload(const QJsonObject& p) {
    OrderedJson o = OrderedJson::object();
    for (const char* key : {"type", "chainId", "domain", "aud", "version", "nonce", "iat"})
        o.insert(QLatin1String(key), OrderedJson::fromJson(p.value(QLatin1String(key))));
    for (const char* key : {"nbf", "exp", "statement", "requestId", "resources"})
        if (p.contains(QLatin1String(key)))
            o.insert(QLatin1String(key), OrderedJson::fromJson(p.value(QLatin1String(key))));
    return o;
}

// The answer an Auth requester reads: a Cacao {"h": {"t": "eip4361"}, "p": the payload with the
// issuer, "s": the signature object {"t": the base64 signature, "s": "eip191"}}, "t" holding the
// signature and "s" its type, in this order.
QByteArray authCacao(const QJsonObject& payloadParams, const QString& issuer, const QByteArray& signature) {
    OrderedJson header = OrderedJson::object();
    header.insert(QStringLiteral("t"), OrderedJson(QStringLiteral("eip4361")));
    OrderedJson payload = authPayload(payloadParams);
    payload.insert(QStringLiteral("iss"), OrderedJson(issuer));
    OrderedJson sig = OrderedJson::object();
    sig.insert(QStringLiteral("t"), OrderedJson(QString::fromLatin1(signature.toBase64())));
    sig.insert(QStringLiteral("s"), OrderedJson(QStringLiteral("eip191")));
    OrderedJson cacao = OrderedJson::object();
    cacao.insert(QStringLiteral("h"), header);
    cacao.insert(QStringLiteral("p"), payload);
    cacao.insert(QStringLiteral("s"), sig);
    return cacao.toCompact();
}

QCoro::Task<void> onAuthRequest(WcClientPtr client, WcAuthRequest request) {
    if (request.id == 0)
        co_return;
    const WcSheetData data{{QStringLiteral("id"), request.id},
                           {QStringLiteral("topic"), request.topic},
                           {QStringLiteral("payloadParams"), request.payloadParams},
                           {QStringLiteral("requester"), request.requester}};
    auto issuer = [](const WalletPtr& wallet) {
        return QStringLiteral("did:pkh:eip155:1:") + wallet->address();
    };
    WcStep approve = [client, request, issuer]() -> QCoro::Task<WcStepResult> {
        const WalletPtr wallet = co_await Accounts::getWallet();
        const QByteArray signature = wallet->sign(authPayload(request.payloadParams).toCompact());
        const QByteArray cacao = authCacao(request.payloadParams, issuer(wallet), signature);
        co_await client->respondAuth(request.id, cacao);
        co_return WcStepResult::of(true);
    };
    WcStep reject = [client, request, issuer]() -> QCoro::Task<WcStepResult> {
        // The refusal names the issuer too, as the approval does.
        const WalletPtr wallet = co_await Accounts::getWallet();
        const WcError rejected = WC_ERRORS::userRejected();
        co_await client->rejectAuth(request.id, rejected, issuer(wallet));
        co_return WcStepResult::of(true);
    };
    const QJsonObject meta = request.requester.value(QStringLiteral("metadata")).toObject();
    const QString title = QStringLiteral("Auth Request");
    co_await wcShowData(data, title, meta, approve, reject);
}

QCoro::Task<void> onProposalError(QString text) {
    const WcSheetData data{{QStringLiteral("info"), text}};
    const QString title = QStringLiteral("Session Proposal Error");
    co_await wcShowData(data, title);
}

void onSessionConnect(const QJsonObject& session) {
    auto& memo = state().memo;
    if (!memo)
        return;
    if (memo->pairingTopic != session.value(QStringLiteral("pairingTopic")).toString())
        return;
    memo->session = session;
    memo->isPending = false;
    wcSaveInfo(*memo);
    memo.reset();
}

// Runs a detached task and writes its failure to the file log.
void detach(QCoro::Task<void> task, QString what) {
    [](QCoro::Task<void> t, QString w) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            diag(w + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
        }
    }(std::move(task), std::move(what));
}

} // namespace

void setClientFactory(ClientFactory factory) {
    state().factory = std::move(factory);
}
void setGoBack(std::function<void()> goBack) {
    state().goBack = std::move(goBack);
}

WcClientPtr makeDefaultClient(const QString& relayUrl) {
    WcClientOptions options;
    options.name = QStringLiteral("wallet_") + WcCrypto::topicOf(relayUrl.toUtf8()).left(12);
    options.relay = WcSettings::relayOptions(relayUrl);
    options.metadata = WcSettings::walletMetadata();
    return std::make_shared<WcSignClient>(options, &Platform::preferences(), &Platform::secureStore());
}

QCoro::Task<WcClientPtr> walletClient(std::optional<QString> relayUrl) {
    const QString relay = relayUrl.value_or(WcSettings::defaultRelay());
    const WcClientPtr existing = state().clients.value(relay);
    if (existing)
        co_return WcClientPtr(existing);
    WcClientPtr client = co_await walletGenClient(relay);
    co_return client;
}

QCoro::Task<WcClientPtr> walletGenClient(QString relayUrl) {
    const QUrl url(relayUrl);
    if (url.scheme() != QLatin1String("ws") && url.scheme() != QLatin1String("wss"))
        throw WcError(QStringLiteral("bad relay url: ") + relayUrl);
    WcClientPtr client = state().factory ? state().factory(relayUrl) : makeDefaultClient(relayUrl);
    walletOnSubscribe(client);
    wcRegisterHandleAny(client);
    wcRegisterHandleCosmos(client);
    // The client it replaces (the same store) goes out of service before this one reads the store;
    // what the older one still owes its peers is answered through this one.
    if (const WcClientPtr older = state().clients.value(relayUrl))
        older->retire(client.get());
    try {
        co_await client->start();
    } catch (const std::exception&) {
        // The retired client must not stay in the cache: the next call makes a new one.
        if (state().clients.value(relayUrl) && state().clients.value(relayUrl)->isRetired())
            state().clients.remove(relayUrl);
        throw;
    }
    // Another client made for the relay meanwhile goes out of service the same way.
    if (const WcClientPtr other = state().clients.value(relayUrl);
        other && other != client && !other->isRetired())
        other->retire(client.get());
    state().clients.insert(relayUrl, client);
    co_return client;
}

void walletClientClear() {
    // Forgotten clients leave service at once: nothing reaches them or is answered by them any more.
    for (const WcClientPtr& client : std::as_const(state().clients))
        client->retire();
    state().clients.clear();
}

QStringList cachedRelays() {
    return state().clients.keys();
}

const std::optional<WcInfo>& memoWcInfo() {
    return state().memo;
}

QCoro::Task<void> walletReconnect() {
    const std::optional<QList<WcInfo>> infos = wcLoadInfos();
    if (!infos || infos->isEmpty())
        co_return;
    QStringList relays;
    for (const WcInfo& i : *infos)
        if (!relays.contains(i.relayUrl))
            relays.append(i.relayUrl);
    // All clients start at once; then each is waited for.
    std::vector<QCoro::Task<WcClientPtr>> running;
    for (const QString& r : relays)
        running.push_back(walletClient(r));
    for (auto& t : running) {
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            diag(QStringLiteral("reconnect failed: ") + QString::fromUtf8(e.what()));
        }
    }
}

namespace {

const QString k_deadlinePassed = QStringLiteral("wc: the pairing did not complete in time");

// The text must be a URI of the scheme "wc"; the failure names it without its query (its key).
void requireWcScheme(const QString& uri) {
    if (uri.isEmpty() || !uri.startsWith(QLatin1String("wc:")))
        throw WcError(QStringLiteral("bad uri: ") + uri.left(uri.indexOf(QLatin1Char('?'))));
}

// One pairing made from a scanned or pasted code, shared by the handler and the work that may go on
// after the handler's deadline; work that is given up forgets its pairing.
struct PairingAttempt {
    bool abandoned = false;
    WcClientPtr client;
    QString topic; // set once the pairing is made

    void abandon() {
        abandoned = true;
        if (client && !topic.isEmpty())
            detach(client->forgetPairing(topic), QStringLiteral("forget pairing"));
    }
};

// Pairs and waits until the peer's session proposal has arrived.
QCoro::Task<void> pairUntilProposal(QString text, QString relayUrl, bool freshClient,
                                    std::shared_ptr<PairingAttempt> attempt) {
    WcClientPtr client;
    if (freshClient)
        client = co_await walletGenClient(relayUrl);
    else
        client = co_await walletClient(relayUrl);
    attempt->client = client;
    if (attempt->abandoned)
        co_return;
    // The code counts as used from here on, whether or not the pairing succeeds: a second scan of
    // it only says so.
    wcSaveUri(text);
    const WcPairing pairing = co_await walletConnect(client, text);
    attempt->topic = pairing.topic;
    if (attempt->abandoned) {
        co_await client->forgetPairing(pairing.topic);
        co_return;
    }
    co_await client->waitForProposal(pairing.topic);
}

} // namespace

QCoro::Task<void> walletUriHandler(QString pasted) {
    // A code pasted from a message or a file often brings a line break or spaces along; they are
    // not part of the URI (a line break would end up in the relay address).
    const QString uri = pasted.trimmed();
    if (uri.isEmpty()) {
        AppUtils::showToasts(QStringLiteral("failed: empty uri"));
        co_return;
    }
    const QString text = wcUriTrim(uri);
    // A camera reports a code again while it stays in view: the pairing under way answers for it
    // (the code already counts as used by then).
    if (state().pairing.contains(text))
        co_return;
    if (wcUriInHistory(text)) {
        AppUtils::showToasts(QStringLiteral("failed: the uri has already been used, please replace it!"));
        co_return;
    }
    state().pairing.insert(text);
    DismissLoading dismiss = showLoading(600, defaultLoadingTimeoutMs);
    QString failure;
    const std::optional<WcInfo> previous = state().memo;
    const auto attempt = std::make_shared<PairingAttempt>();
    try {
        QString relayUrl = relayOf(text);
        if (relayUrl.isEmpty())
            relayUrl = WcSettings::defaultRelay();
        requireWcScheme(text);
        const PairingUri parsed = PairingUri::parse(text);
        if (parsed.hasExpired(QDateTime::currentSecsSinceEpoch()))
            throw PairingUri::expiredError();
        // The pending pairing is remembered before the peer can answer, so that its session finds it.
        WcInfo info;
        info.uri = uri;
        info.relayUrl = relayUrl;
        info.pairingTopic = parsed.topic;
        info.isPending = true;
        const bool freshClient = previous && previous->isPending;
        state().memo = info;
        // Everything up to the peer's proposal happens within the deadline, counted from here.
        QCoro::Task<void> pairing =
            wcWithin(WcSettings::userDeadlineMs(), pairUntilProposal(text, relayUrl, freshClient, attempt),
                     WcError(k_deadlinePassed));
        co_await std::move(pairing);
        state().pairing.remove(text);
        if (!state().goBack)
            throw WcError(QStringLiteral("walletconnect: page navigation is not wired"));
        co_await dismiss();
        state().goBack();
        co_return;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    state().pairing.remove(text);
    if (failure == k_deadlinePassed)
        failure =
            attempt->topic.isEmpty()
                ? QStringLiteral("relay: no answer from the relay in time")
                : QStringLiteral("the other device did not answer: show a new code there and try again");
    attempt->abandon();
    if (state().memo && state().memo->uri == uri)
        state().memo = previous;
    co_await dismiss();
    AppUtils::showToasts(QStringLiteral("failed err: ") + failure);
}

QCoro::Task<WcPairing> walletConnect(WcClientPtr client, QString uri) {
    requireWcScheme(uri);
    WcPairing pairing = co_await client->pair(uri);
    co_return pairing;
}

WcClientPtr walletGetClientByRelayUrl(const QString& relayUrl) {
    auto it = state().clients.constFind(relayUrl);
    if (it == state().clients.constEnd())
        throw WcError(-32602, QStringLiteral("no wallet client was created for relay ") + relayUrl);
    return *it;
}

QCoro::Task<WcClientPtr> walletGetClientByTopic(QString topic) {
    const std::optional<QList<WcInfo>> infos = wcLoadInfos();
    if (infos) {
        for (const WcInfo& i : *infos) {
            if (i.session && i.session->value(QStringLiteral("topic")).toString() == topic)
                co_return walletGetClientByRelayUrl(i.relayUrl);
        }
    }
    throw WcError(-32602, QStringLiteral("no wallet client was created and connected for topic ") + topic);
}

QCoro::Task<std::optional<QJsonObject>> getActiveSessionByTopic(QString topic) {
    WcClientPtr client = co_await walletGetClientByTopic(topic);
    const std::optional<WcSession> session = client->activeSession(topic);
    if (!session)
        co_return std::nullopt;
    co_return session->toJson();
}

QString wcUriTrim(const QString& uri) {
    const int at = uri.indexOf(QLatin1String("&methods"));
    return at < 0 ? uri : uri.left(at);
}

bool wcUriInHistory(const QString& trimmedUri) {
    const std::optional<QStringList> uris = wcLoadUris();
    return uris && uris->contains(trimmedUri);
}

QJsonObject wcGetMetadata(const QString& description, const QString& name) {
    return WcSettings::metadata(name, description);
}

namespace {
// One entry as `wcInfosToJson` writes it (older entries may lack the keys after "uri").
bool isStoredInfo(const QJsonValue& v) {
    if (!v.isObject())
        return false;
    const QJsonObject o = v.toObject();
    const auto textOrAbsent = [&o](const char* key) {
        const QJsonValue x = o.value(QLatin1String(key));
        return x.isUndefined() || x.isString();
    };
    const QJsonValue session = o.value(QLatin1String("session"));
    const QJsonValue pending = o.value(QLatin1String("isPending"));
    return o.value(QLatin1String("uri")).isString() && textOrAbsent("relayUrl") &&
           textOrAbsent("pairingTopic") &&
           (session.isUndefined() || session.isNull() || session.isObject()) &&
           (pending.isUndefined() || pending.isBool());
}

// The stored JSON array of `key`, or none (a damaged text is dropped) when it is not an array
// whose every entry passes `valid`.
std::optional<QJsonArray> storedArray(const QString& key, bool (*valid)(const QJsonValue&)) {
    const std::optional<QString> text = Platform::preferences().getString(key);
    if (!text)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (!doc.isArray()) {
        StorageUtils::dropDamaged(key, QStringLiteral("not a JSON array"));
        return std::nullopt;
    }
    const QJsonArray array = doc.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!valid(array.at(i))) {
            StorageUtils::dropDamaged(key, QStringLiteral("entry %1 is damaged").arg(i));
            return std::nullopt;
        }
    }
    return array;
}
} // namespace

std::optional<QList<WcInfo>> wcLoadInfos() {
    const std::optional<QJsonArray> array = storedArray(StorageKeys::wcInfo, &isStoredInfo);
    if (!array)
        return std::nullopt;
    QList<WcInfo> out;
    for (const QJsonValue& v : *array)
        out.append(WcInfo::fromJson(v.toObject()));
    return out;
}

bool wcSaveInfo(const WcInfo& info) {
    QList<WcInfo> list = wcLoadInfos().value_or(QList<WcInfo>());
    list.prepend(info);
    if (list.size() > MaxInfos)
        list = list.mid(0, MaxInfos);
    return wcSaveInfos(list);
}

bool wcSaveInfos(const QList<WcInfo>& infos) {
    Platform::preferences().setString(StorageKeys::wcInfo, QString::fromUtf8(wcInfosToJson(infos)));
    return true;
}

std::optional<QStringList> wcLoadUris() {
    const std::optional<QJsonArray> array =
        storedArray(StorageKeys::wcUriHistory, [](const QJsonValue& v) { return v.isString(); });
    if (!array)
        return std::nullopt;
    QStringList out;
    for (const QJsonValue& v : *array)
        out.append(v.toString());
    return out;
}

bool wcSaveUri(const QString& uri) {
    QStringList list = wcLoadUris().value_or(QStringList());
    if (list.contains(uri))
        return true;
    list.prepend(uri);
    if (list.size() > MaxUris)
        list = list.mid(0, MaxUris);
    return wcSaveUris(list);
}

bool wcSaveUris(const QStringList& uris) {
    Platform::preferences().setString(
        StorageKeys::wcUriHistory,
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(uris)).toJson(QJsonDocument::Compact)));
    return true;
}

void walletOnSubscribe(const WcClientPtr& client) {
    WcSignClient* c = client.get();
    std::weak_ptr<WcSignClient> weak = client;
    QObject::connect(c, &WcSignClient::sessionConnect, c,
                     [](const WcSession& session) { onSessionConnect(session.toJson()); });
    QObject::connect(c, &WcSignClient::sessionDelete, c, [weak](const QString& topic, qint64) {
        auto self = weak.lock();
        if (!self || topic.isEmpty())
            return;
        detach(self->disconnect(topic, WC_ERRORS::sessionDelete()), QStringLiteral("session delete"));
    });
    QObject::connect(c, &WcSignClient::sessionExpire, c,
                     [](const QString& topic) { diag(QStringLiteral("session expired ") + topic); });
    QObject::connect(c, &WcSignClient::sessionProposal, c, [weak](const WcProposal& proposal) {
        if (auto self = weak.lock())
            detach(onSessionProposal(self, proposal), QStringLiteral("session proposal"));
    });
    QObject::connect(c, &WcSignClient::sessionProposalError, c, [](const QString& text) {
        detach(onProposalError(text), QStringLiteral("proposal error sheet"));
    });
    QObject::connect(c, &WcSignClient::proposalExpire, c,
                     [](qint64 id) { diag(QStringLiteral("proposal expired %1").arg(id)); });
    QObject::connect(c, &WcSignClient::sessionRequest, c,
                     [](const QString& topic, qint64 id, const QJsonObject&) {
                         diag(QStringLiteral("session request %1 on %2").arg(id).arg(topic));
                     });
    QObject::connect(c, &WcSignClient::sessionPing, c,
                     [](const QString& topic, qint64) { diag(QStringLiteral("session ping ") + topic); });
    // An approved answer the relay could not take yet is sent again when the connection is back;
    // the user learns that it is delayed, and when it could not be delivered at all.
    QObject::connect(c, &WcSignClient::answerUndelivered, c, [](const QString& topic, qint64 id, bool final) {
        diag(QStringLiteral("answer %1 on %2 ").arg(id).arg(topic) +
             (final ? QStringLiteral("not delivered before its expiry")
                    : QStringLiteral("kept for resending")));
        AppUtils::showToasts(Translations::text(final ? QStringLiteral("wc_answer_lost")
                                                      : QStringLiteral("wc_answer_pending")));
    });
    QObject::connect(c, &WcSignClient::authRequest, c, [weak](const WcAuthRequest& request) {
        if (auto self = weak.lock())
            detach(onAuthRequest(self, request), QStringLiteral("auth request"));
    });
}

namespace {

// Why this wallet must refuse a proposal before the user sees it, or none: it has expired, or it
// requires a namespace or chain that no handler of this client serves, or it leaves nothing for the
// wallet to approve (no cosmos namespace on a chain it serves). The error carries what was refused,
// as the SDK writes it ("Unsupported chains. eip155:1").
std::optional<WcError> refusalOf(const WcSignClient& client, const QJsonObject& params) {
    const qint64 expiry = qint64(params.value(QStringLiteral("expiryTimestamp")).toDouble());
    if (expiry > 0 && expiry <= QDateTime::currentSecsSinceEpoch())
        return WcSdkErrors::proposalExpired();
    QSet<QString> chains;
    for (const QString& key : client.handlerKeys())
        chains.insert(key.left(key.lastIndexOf(QLatin1Char(':'))));
    auto withContext = [](const WcError& e, const QStringList& what) {
        return WcError(e.code(), e.message() + QLatin1Char(' ') + what.join(QLatin1Char(',')));
    };
    const QJsonObject required = params.value(QStringLiteral("requiredNamespaces")).toObject();
    for (auto it = required.begin(); it != required.end(); ++it) {
        const QString family = it.key().section(QLatin1Char(':'), 0, 0);
        const bool served = std::any_of(chains.begin(), chains.end(), [&](const QString& c) {
            return c.section(QLatin1Char(':'), 0, 0) == family;
        });
        if (!served)
            return withContext(WcSdkErrors::unsupportedNamespaceKey(), {it.key()});
        QStringList wanted;
        for (const QJsonValue& c : it->toObject().value(QStringLiteral("chains")).toArray())
            wanted << c.toString();
        // A key that is itself a chain ("cosmos:merovan-dev-1") names its chain.
        if (wanted.isEmpty() && it.key().contains(QLatin1Char(':')))
            wanted << it.key();
        QStringList unsupported;
        for (const QString& c : std::as_const(wanted))
            if (!chains.contains(c))
                unsupported << c;
        if (wanted.isEmpty())
            unsupported << it.key();
        if (!unsupported.isEmpty())
            return withContext(WcSdkErrors::unsupportedChains(), unsupported);
    }
    const QJsonObject cosmos = WcNamespaces::cosmosOf(params, QStringLiteral("requiredNamespaces"),
                                                      QStringLiteral("optionalNamespaces"));
    const QJsonArray cosmosChains = cosmos.value(QStringLiteral("chains")).toArray();
    if (cosmosChains.isEmpty() || !chains.contains(cosmosChains.first().toString())) {
        QStringList asked;
        for (const QJsonValue& c : cosmosChains)
            asked << c.toString();
        if (asked.isEmpty())
            asked << QStringLiteral("cosmos");
        return withContext(WcSdkErrors::unsupportedChains(), asked);
    }
    return std::nullopt;
}

} // namespace

QCoro::Task<void> onSessionProposal(WcClientPtr client, WcProposal proposal) {
    if (proposal.id == 0)
        co_return;
    const QJsonObject params = proposal.params;
    if (const std::optional<WcError> refusal = refusalOf(*client, params)) {
        diag(QStringLiteral("proposal %1 refused: ").arg(proposal.id) + refusal->message());
        const WcError error = *refusal;
        co_await client->reject(proposal.id, error);
        const QString shown = error.code() == WcSdkErrors::proposalExpired().code()
                                  ? PairingUri::expiredError().message()
                                  : error.message();
        AppUtils::showToasts(QStringLiteral("failed err: ") + shown);
        co_return;
    }
    // While the sheet waits its turn and the user, the client may be replaced (a fresh one for the
    // relay takes over what it owes): only the relay is held, and the answer goes through whichever
    // client serves it then.
    const std::weak_ptr<WcSignClient> weakClient = client;
    const QString relayUrl = client->options().relay.relayUrl;
    client.reset();
    WcStep approve = [params]() -> QCoro::Task<WcStepResult> {
        DismissLoading dismiss = showLoading();
        WcStepResult result;
        try {
            const QJsonObject cosmos = WcNamespaces::cosmosOf(params, QStringLiteral("requiredNamespaces"),
                                                              QStringLiteral("optionalNamespaces"));
            AccountsStore* store = AccountsStore::shared();
            const QString address = store ? store->selectedAccount().publicAddress : QString();
            if (address.isEmpty())
                throw WcError(QStringLiteral("no account is selected"));
            const QJsonArray chains = cosmos.value(QStringLiteral("chains")).toArray();
            const QString chain = chains.isEmpty() ? QString() : chains.first().toString();
            const QJsonObject ns{
                {QStringLiteral("accounts"), QJsonArray{chain + QLatin1Char(':') + address}},
                {QStringLiteral("chains"), chains},
                {QStringLiteral("methods"), cosmos.value(QStringLiteral("methods")).toArray()},
                {QStringLiteral("events"), cosmos.value(QStringLiteral("events")).toArray()}};
            result = WcStepResult::of(QJsonObject{{QStringLiteral("cosmos"), ns}});
        } catch (const std::exception& e) {
            result = WcStepResult::failure(WC_ERRORS::dynError(QString::fromUtf8(e.what())));
        }
        co_await dismiss();
        co_return result;
    };
    WcStep reject = []() -> QCoro::Task<WcStepResult> {
        co_return WcStepResult::failure(WC_ERRORS::userRejected());
    };
    const QJsonObject meta =
        params.value(QStringLiteral("proposer")).toObject().value(QStringLiteral("metadata")).toObject();
    const WcSheetData data = wcCommonDataByProposalEvent(params);
    const QString title = Translations::text(QStringLiteral("wc_auth_connect"));
    const WcStepResult result = co_await wcShowData(data, title, meta, approve, reject);
    client = weakClient.lock();
    if (!client)
        client = walletGetClientByRelayUrl(relayUrl);
    if (result.isNone()) {
        const WcError unknown = WC_ERRORS::unknown();
        co_await client->reject(proposal.id, unknown);
    } else if (result.isError()) {
        // A failure of the approve step is answered with its own error; the reject button with
        // "User rejected.".
        const WcError error = result.error->code() == 1011999 ? *result.error : WC_ERRORS::userRejected();
        co_await client->reject(proposal.id, error);
    } else {
        const QJsonObject namespaces = result.value.toObject();
        co_await client->approve(proposal.id, namespaces);
    }
}

} // namespace WcWallet
