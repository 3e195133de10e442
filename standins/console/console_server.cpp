/*
 * Serves the console's web page and JSON API and drives the flows with the main device through a
 * sign client. handle routes each request; state() reports the phase and lists and, as a side
 * effect, renews the pairing code or re-reads the network. Pairing runs in pairAndLogIn: start the
 * client, connect, show the code (Pairing), wait for approval (SigningIn), request "auth", check
 * it and the directory's map, then Ready. publish and remove build a change that signAndApply has
 * the main device sign and then writes to the directory. m_generation guards all of them: logout
 * and each new pairing raise it, and every flow compares its captured value after each await and
 * drops stale results.
 */
#include "console_server.h"

#include "memory_key_store.h"
#include "qr_svg.h"

#include "app/base/platform/preferences.h"
#include "app/core/keys/encoding.h"
#include "app/wc/core/wc_error.h"
#include "app/wc/core/wc_sign_client.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <exception>

namespace {

// Announced both as the session's required cosmos methods and to connect; only "auth" and "sign"
// are ever requested.
const QStringList kMethods{QStringLiteral("auth"), QStringLiteral("sign")};
// A code is replaced this long before its expiry, so the one shown can still be pasted.
constexpr qint64 kRenewBeforeSeconds = 30;

// Turns an exception into notice text from its what() message.
QString failureText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// The HTTP status is 404 only for code 404 and 400 for any other code, while the body keeps the
// given code.
StandinAnswer bad(int code, const QString& msg) {
    return StandinHttp::answer(code == 404 ? 404 : 400, code, msg);
}

} // namespace

// The sign client gets the relay, project and page metadata from the settings and keeps its
// pairing data in the stores created just above.
ConsoleServer::ConsoleServer(Settings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_prefs(std::make_unique<MemoryPreferences>()),
      m_keys(std::make_unique<MemoryKeyStore>()) {
    WcClientOptions options;
    options.name = QStringLiteral("console");
    options.relay.relayUrl = m_settings.relayUrl;
    options.relay.projectId = m_settings.projectId;
    options.metadata = QJsonObject{
        {QStringLiteral("name"), QStringLiteral("Plovera console")},
        {QStringLiteral("description"), QStringLiteral("The management console of your Plovera network")},
        {QStringLiteral("url"), m_settings.siteUrl},
        {QStringLiteral("icons"), QJsonArray{m_settings.siteUrl + QStringLiteral("/login/icon.svg")}}};
    m_client = std::make_shared<WcSignClient>(options, m_prefs.get(), m_keys.get());
    // Only a deletion of the current session's topic logs out; deletions of any other topic are
    // ignored. The notice is set after logout because logout clears it.
    QObject::connect(m_client.get(), &WcSignClient::sessionDelete, this,
                     [this](const QString& topic, qint64) {
                         if (topic == m_session.value(QLatin1String("topic")).toString()) {
                             logout();
                             setNotice(QStringLiteral("The main device ended the session."), false);
                         }
                     });
}

namespace {
// Counts one flow as under way for as long as it lives.
struct Running {
    // A shared counter, so a flow can still decrement it after the server that started it is gone,
    // as the detached disconnect in logout may.
    std::shared_ptr<int> count;
    explicit Running(std::shared_ptr<int> c) : count(std::move(c)) { ++*count; }
    ~Running() { --*count; }
};
} // namespace

ConsoleServer::~ConsoleServer() {
    // The master key text is overwritten before anything else is released.
    if (m_login)
        m_login->masterKey.fill(QLatin1Char('0'));
    // Flows that still wait (a code nobody pairs with, a change nobody approves, a session being
    // ended) end before this object does: they are stale from here on, the client goes once the
    // last of them lets it go and rejects what it still holds, and each flow then finishes on the
    // event loop, which runs here for a bounded time.
    ++m_generation;
    m_client.reset();
    // Waits at most 2000 ms, pumping events in 20 ms slices, until no flow counts itself running;
    // the destructor returns after that time even if some still run.
    QDeadlineTimer patience(2000);
    while (*m_running > 0 && !patience.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

qint64 ConsoleServer::nowMs() const {
    // A clock in the settings replaces the system time; all times here are milliseconds, divided
    // by 1000 where seconds are needed.
    return m_settings.clock ? m_settings.clock() : QDateTime::currentMSecsSinceEpoch();
}

void ConsoleServer::setNotice(const QString& text, bool error) {
    m_notice = text;
    m_noticeIsError = error;
}

// Reads from the Qt resources under ":/console/"; a missing resource answers 404 in the JSON error
// shape.
StandinAnswer ConsoleServer::page(const QString& resource, const QByteArray& contentType) const {
    QFile file(QStringLiteral(":/console/") + resource);
    if (!file.open(QIODevice::ReadOnly))
        return bad(404, QStringLiteral("not found"));
    return StandinAnswer{200, file.readAll(), contentType};
}

// Order: the page paths (405 for any method but GET), the static files and the two GET endpoints,
// then the four action paths, which must be POST with a JSON content type and an object body. Any
// other path, and a non-GET on a static file path, answers 404.
StandinAnswer ConsoleServer::handle(const StandinRequest& request) {
    const QByteArray path = request.path;
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    if (path == "/" || path == "/login" || path == "/login/") {
        if (!get)
            return StandinHttp::answer(405, 405, QStringLiteral("method not allowed"));
        return page(QStringLiteral("index.html"), "text/html; charset=utf-8");
    }
    if (path == "/login/console.js" && get)
        return page(QStringLiteral("console.js"), "text/javascript; charset=utf-8");
    if (path == "/login/console.css" && get)
        return page(QStringLiteral("console.css"), "text/css; charset=utf-8");
    if (path == "/login/icon.svg" && get)
        return page(QStringLiteral("icon.svg"), "image/svg+xml");
    if (path == "/login/api/state" && get)
        return StandinHttp::success(state());
    if (path == "/login/api/qr.svg" && get) {
        // Renders the current code; with no code the SVG is empty and the answer is 404.
        const QByteArray svg = QrSvg::render(m_uri);
        if (svg.isEmpty())
            return bad(404, QStringLiteral("no pairing code yet"));
        return StandinAnswer{200, svg, "image/svg+xml"};
    }
    const bool action = path == "/login/api/pair" || path == "/login/api/publish" ||
                        path == "/login/api/remove" || path == "/login/api/logout";
    if (!action)
        return bad(404, QStringLiteral("not found"));
    if (!post)
        return StandinHttp::answer(405, 405, QStringLiteral("method not allowed"));
    // Only the page's own script sends JSON: a form of another site cannot, without a preflight
    // that this server never answers.
    if (!request.header("content-type").value_or(QByteArray()).toLower().startsWith("application/json"))
        return StandinHttp::answer(415, 415, QStringLiteral("the body must be JSON"));
    QString error;
    const auto body = StandinHttp::objectBody(request, &error);
    if (!body)
        return bad(400, error);
    if (path == "/login/api/pair") {
        // Pairing again is refused once a session exists; in Starting or Pairing it replaces any
        // code being shown with a new one.
        if (m_phase == Phase::Ready || m_phase == Phase::SigningIn)
            return StandinHttp::refusal(409, QStringLiteral("log out first"));
        startPairing();
        return StandinHttp::success(state());
    }
    if (path == "/login/api/logout") {
        logout();
        return StandinHttp::success(state());
    }
    if (path == "/login/api/publish")
        return publish(*body);
    return remove(*body);
}

// Not a pure read: in Ready it re-reads the network map, otherwise it may start or renew pairing,
// so the page's polling keeps the code fresh.
QJsonObject ConsoleServer::state() {
    if (m_phase == Phase::Ready)
        refreshNetwork();
    else
        ensurePairing();
    // Indexed by int(m_phase), so its order must follow the Phase enumerators.
    static const char* const phases[] = {"starting", "pairing", "signing_in", "ready"};
    QJsonArray devices;
    for (const auto& d : std::as_const(m_devices))
        devices.append(QJsonObject{{QStringLiteral("pubkey"), d.pubkey},
                                   {QStringLiteral("name"), d.name},
                                   {QStringLiteral("ipaddress"), d.ipaddress},
                                   {QStringLiteral("platform"), d.platform},
                                   {QStringLiteral("online"), d.online}});
    QJsonArray services;
    for (const auto& s : std::as_const(m_services)) {
        QJsonObject o{{QStringLiteral("id"), s.id},
                      {QStringLiteral("name"), s.name},
                      {QStringLiteral("protocol"), s.protocol},
                      {QStringLiteral("device"), s.deviceName},
                      {QStringLiteral("address"), s.address}};
        if (s.port > 0)
            o.insert(QStringLiteral("port"), s.port);
        services.append(o);
    }
    // The code and its expiry are sent only while pairing, so neither is shown once the session is
    // approved.
    const bool showCode = m_phase == Phase::Pairing;
    return QJsonObject{{QStringLiteral("phase"), QLatin1String(phases[int(m_phase)])},
                       {QStringLiteral("uri"), showCode ? m_uri : QString()},
                       {QStringLiteral("expiry"), showCode ? m_uriExpiry : 0},
                       {QStringLiteral("address"), m_login ? m_login->address : QString()},
                       {QStringLiteral("devices"), devices},
                       {QStringLiteral("services"), services},
                       {QStringLiteral("waiting"), m_waiting},
                       {QStringLiteral("notice"), m_notice},
                       {QStringLiteral("error"), m_noticeIsError}};
}

// Starts a pairing only in Starting or Pairing, when none is under way, and when there is no code
// or it is within kRenewBeforeSeconds of expiry. With expiry 1000 s the code is kept at 960 s (960
// < 970) and replaced at 975 s.
void ConsoleServer::ensurePairing() {
    if (m_phase != Phase::Starting && m_phase != Phase::Pairing)
        return;
    if (m_pairingUnderway)
        return;
    if (!m_uri.isEmpty() && nowMs() / 1000 < m_uriExpiry - kRenewBeforeSeconds)
        return;
    startPairing();
}

void ConsoleServer::startPairing() {
    // Raising the generation makes any earlier pairAndLogIn drop its results at its next check;
    // m_pairingUnderway stops state polls from starting a second pairing until this one shows its
    // code or fails.
    const int generation = ++m_generation;
    m_pairingUnderway = true;
    m_waiting.clear();
    pairAndLogIn(generation);
}

void ConsoleServer::logout() {
    // Raising the generation first makes every waiting flow stale before the state is cleared.
    ++m_generation;
    const QString topic = m_session.value(QLatin1String("topic")).toString();
    if (!topic.isEmpty() && m_clientStarted) {
        // The disconnect runs detached with its own client pointer and counter, so it can finish
        // after a later pairing or during destruction; a failed disconnect is swallowed because
        // local state is cleared anyway.
        [](std::shared_ptr<WcSignClient> client, QString t, std::shared_ptr<int> count) -> QCoro::Task<void> {
            const Running running(std::move(count));
            try {
                const WcError reason = WcSdkErrors::userDisconnected();
                co_await client->disconnect(t, reason);
            } catch (const std::exception&) {
                // The session is gone on this side either way.
            }
        }(m_client, topic, m_running);
    }
    if (m_login)
        m_login->masterKey.fill(QLatin1Char('0'));
    m_login.reset();
    m_session = {};
    m_devices.clear();
    m_services.clear();
    m_waiting.clear();
    m_notice.clear();
    m_uri.clear();
    m_uriExpiry = 0;
    m_pairingUnderway = false;
    // Back to Starting with no code: the next state() poll starts a new pairing through
    // ensurePairing.
    m_phase = Phase::Starting;
}

void ConsoleServer::refreshNetwork() {
    if (!m_login)
        return;
    // Without a directory or an answer from it, the lists shown stay as they were.
    const auto map = m_settings.directory ? m_settings.directory->networkMap(m_login->userkey) : std::nullopt;
    if (!map)
        return; // the last list stays while the center does not answer
    QString error;
    // When the devices cannot be opened the old device list stays, but services are always
    // replaced by what opens from this map.
    if (const auto devices = ConsoleLogin::openDevices(*map, m_login->masterKey, &error))
        m_devices = *devices;
    m_services = ConsoleLogin::openServices(*map, m_login->masterKey);
}

// m_clientStarted is set only after start completes, so a start that throws leaves it false and
// the next pairing tries again.
QCoro::Task<void> ConsoleServer::ensureClient() {
    if (m_clientStarted)
        co_return;
    co_await m_client->start();
    m_clientStarted = true;
}

QCoro::Task<void> ConsoleServer::pairAndLogIn(int generation) {
    const Running running(m_running);
    try {
        co_await ensureClient();
        const QJsonObject cosmos{{QStringLiteral("chains"), QJsonArray{QLatin1String(kChainId)}},
                                 {QStringLiteral("methods"), QJsonArray::fromStringList(kMethods)},
                                 {QStringLiteral("events"), QJsonArray()}};
        const QJsonObject required{{QStringLiteral("cosmos"), cosmos}};
        const QJsonObject optional;
        WcConnectResult connected = co_await m_client->connect(required, optional, kMethods);
        // After each await the generation is compared; a mismatch returns without touching any
        // state, since a newer flow or a logout owns it now.
        if (generation != m_generation)
            co_return;
        // The code as the main device reads it: without the announced methods, with the relay.
        QString uri = connected.uri;
        // Everything from "&methods" on is cut, then the relay URL is appended percent-encoded:
        // "…&symKey=k&methods=x" becomes "…&symKey=k&relay-url=<encoded relay>".
        const qsizetype methods = uri.indexOf(QLatin1String("&methods"));
        if (methods >= 0)
            uri = uri.left(methods);
        m_uri = uri + QStringLiteral("&relay-url=") +
                QString::fromLatin1(QUrl::toPercentEncoding(m_settings.relayUrl));
        m_uriExpiry = connected.expiryTimestamp;
        m_phase = Phase::Pairing;
        // Clearing this once the code is shown lets ensurePairing renew the code as it nears
        // expiry; that renewal raises the generation, so this flow's approval is then ignored.
        m_pairingUnderway = false;

        const WcSession approved = co_await connected.approval;
        const QJsonObject session = approved.toJson();
        if (generation != m_generation)
            co_return;
        m_session = session;
        m_phase = Phase::SigningIn;
        m_uri.clear();
        m_waiting = QStringLiteral("Approve the sign-in on your main device.");
        setNotice({}, false);

        const QString topic = session.value(QLatin1String("topic")).toString();
        const QString chain = QLatin1String(kChainId);
        const QString method = QStringLiteral("auth");
        const QJsonObject params;
        QJsonValue answer = co_await m_client->request(topic, chain, method, params);
        if (generation != m_generation)
            co_return;
        m_waiting.clear();
        QString error;
        // The address the session approved is passed in, so a login for any other account fails
        // inside checkAnswer.
        auto login = ConsoleLogin::checkAnswer(answer, ConsoleLogin::sessionAddress(session, chain),
                                               nowMs() / 1000, &error);
        std::optional<QList<ConsoleLogin::Device>> devices;
        // A valid login alone is not enough: the directory must answer and the master key must
        // open at least one device of the map.
        if (login) {
            const auto map =
                m_settings.directory ? m_settings.directory->networkMap(login->userkey) : std::nullopt;
            if (!map)
                error = QStringLiteral("the center does not answer");
            else
                devices = ConsoleLogin::openDevices(*map, login->masterKey, &error);
        }
        // On refusal the checked login's key text is overwritten, then logout clears the state,
        // and only then is the notice set, because logout clears notices.
        if (!login || !devices) {
            if (login)
                login->masterKey.fill(QLatin1Char('0'));
            logout();
            setNotice(QStringLiteral("Sign-in refused: ") + error, true);
            co_return;
        }
        m_login = login;
        m_devices = *devices;
        m_phase = Phase::Ready;
        // Devices are already set from the map just read; this fills the services.
        refreshNetwork();
        setNotice(QStringLiteral("Signed in."), false);
    } catch (const std::exception& e) {
        // A failure of a stale flow is silent; otherwise the same logout-then-notice order as a
        // refusal applies.
        if (generation != m_generation)
            co_return;
        const QString text = failureText(e);
        logout();
        setNotice(QStringLiteral("Sign-in failed: ") + text, true);
    }
}

StandinAnswer ConsoleServer::publish(const QJsonObject& body) {
    // Only in Ready, and only one change at a time: a non-empty m_waiting means a sign request
    // still waits for the main device.
    if (m_phase != Phase::Ready || !m_login)
        return StandinHttp::refusal(401, QStringLiteral("sign in first"));
    if (!m_waiting.isEmpty())
        return StandinHttp::refusal(409, QStringLiteral("a request waits for the main device"));
    const QString devicePubkey = body.value(QLatin1String("device")).toString();
    const QString name = body.value(QLatin1String("name")).toString();
    const QString protocol = body.value(QLatin1String("protocol")).toString();
    const QJsonValue portValue = body.value(QLatin1String("port"));
    // An absent or null port means none (0); any other value must be a whole number: 8080 passes,
    // 80.5 and "80" are refused.
    if (!portValue.isUndefined() && !portValue.isNull() &&
        (!portValue.isDouble() || portValue.toDouble() != double(portValue.toInt())))
        return StandinHttp::refusal(400, QStringLiteral("The port must be a whole number."));
    const int port = portValue.toInt(0);
    const QString invalid = ConsoleLogin::checkForm(name, protocol, port);
    if (!invalid.isEmpty())
        return StandinHttp::refusal(400, invalid);
    // The device must be in the list last opened from the map.
    const auto device = std::find_if(m_devices.cbegin(), m_devices.cend(),
                                     [&](const ConsoleLogin::Device& d) { return d.pubkey == devicePubkey; });
    if (device == m_devices.cend())
        return StandinHttp::refusal(404, QStringLiteral("no such device in this network"));

    // What the owner signs: the change itself, with the time it was asked for.
    const QJsonObject change{
        {QStringLiteral("op"), QStringLiteral("publish")},
        {QStringLiteral("userkey"), m_login->userkey},
        {QStringLiteral("time"), nowMs()},
        {QStringLiteral("service"), QJsonObject{{QStringLiteral("name"), name.trimmed()},
                                                {QStringLiteral("protocol"), protocol},
                                                {QStringLiteral("port"), port},
                                                {QStringLiteral("device"), devicePubkey}}}};
    // These compact JSON bytes are both what the main device signs and what checkSignature
    // verifies; "time" is in milliseconds.
    const QByteArray message = QJsonDocument(change).toJson(QJsonDocument::Compact);
    const QString address = device->ipaddress;
    const QString deviceName = device->name;
    // Runs only after the signature checks out and m_login is confirmed, and reads the map afresh
    // so the record reflects the center's current devices and services. m_nextServiceId keeps ids
    // rising even after the highest is removed: with ids 1 and 4 left and m_nextServiceId 6, the
    // new id is 6 and the next minimum 7.
    auto apply = [this, devicePubkey, address, name, protocol, port]() -> QString {
        const QString userkey = m_login->userkey;
        const auto map = m_settings.directory->networkMap(userkey);
        if (!map)
            return QStringLiteral("the center does not answer");
        const auto record = ConsoleLogin::serviceRecord(*map, devicePubkey, address, name, protocol, port,
                                                        userkey, m_nextServiceId, nowMs() / 1000);
        if (!record)
            return QStringLiteral("the device is no longer in the network");
        m_nextServiceId = record->value(QLatin1String("id")).toInteger() + 1;
        QJsonArray services = map->value(QLatin1String("services")).toArray();
        services.append(*record);
        return m_settings.directory->setServices(userkey, map->value(QLatin1String("hosts")).toArray(),
                                                 services);
    };
    // The flow is started and not awaited; it sets m_waiting before its first suspension, so the
    // state answered below already shows the wait.
    signAndApply(m_generation, message, QStringLiteral("Approve the publication on your main device."), apply,
                 QStringLiteral("Published \"%1\" on %2.").arg(name.trimmed(), deviceName));
    return StandinHttp::success(state());
}

StandinAnswer ConsoleServer::remove(const QJsonObject& body) {
    if (m_phase != Phase::Ready || !m_login)
        return StandinHttp::refusal(401, QStringLiteral("sign in first"));
    if (!m_waiting.isEmpty())
        return StandinHttp::refusal(409, QStringLiteral("a request waits for the main device"));
    const QJsonValue idValue = body.value(QLatin1String("id"));
    // The id must be an integral number; it must name a service in the list last opened.
    if (!idValue.isDouble() || idValue.toDouble() != double(idValue.toInteger()))
        return StandinHttp::refusal(400, QStringLiteral("\"id\" must be a service id"));
    const qint64 id = idValue.toInteger();
    const auto service = std::find_if(m_services.cbegin(), m_services.cend(),
                                      [&](const ConsoleLogin::Service& s) { return s.id == id; });
    if (service == m_services.cend())
        return StandinHttp::refusal(404, QStringLiteral("no such service in this network"));
    const QJsonObject change{{QStringLiteral("op"), QStringLiteral("remove")},
                             {QStringLiteral("userkey"), m_login->userkey},
                             {QStringLiteral("time"), nowMs()},
                             {QStringLiteral("id"), id}};
    const QByteArray message = QJsonDocument(change).toJson(QJsonDocument::Compact);
    // Drops every service with this id from a fresh copy of the map; if it is already gone there,
    // the services are written back unchanged.
    auto apply = [this, id]() -> QString {
        const QString userkey = m_login->userkey;
        const auto map = m_settings.directory->networkMap(userkey);
        if (!map)
            return QStringLiteral("the center does not answer");
        QJsonArray services;
        for (const QJsonValue& s : map->value(QLatin1String("services")).toArray()) {
            if (s.toObject().value(QLatin1String("id")).toInteger() != id)
                services.append(s);
        }
        return m_settings.directory->setServices(userkey, map->value(QLatin1String("hosts")).toArray(),
                                                 services);
    };
    signAndApply(m_generation, message, QStringLiteral("Approve the removal on your main device."), apply,
                 QStringLiteral("Removed \"%1\".").arg(service->name));
    return StandinHttp::success(state());
}

// Parameters are taken by value because the coroutine runs on after the calling handler has
// returned.
QCoro::Task<void> ConsoleServer::signAndApply(int generation, QByteArray message, QString waitingText,
                                              std::function<QString()> apply, QString doneText) {
    const Running running(m_running);
    m_waiting = waitingText;
    setNotice({}, false);
    try {
        const QString topic = m_session.value(QLatin1String("topic")).toString();
        const QString chain = QLatin1String(kChainId);
        const QString method = QStringLiteral("sign");
        const QJsonObject params{{QStringLiteral("dataB64"), Encoding::toBase64(message)}};
        QJsonValue answer = co_await m_client->request(topic, chain, method, params);
        // Besides a stale generation, a missing login ends the flow here, because apply reads
        // m_login.
        if (generation != m_generation || !m_login)
            co_return;
        m_waiting.clear();
        QString error;
        if (!ConsoleLogin::checkSignature(*m_login, message, answer, &error)) {
            setNotice(QStringLiteral("Refused: ") + error, true);
            co_return;
        }
        // apply answers "" on success and a reason otherwise; the network is re-read only after a
        // successful write.
        const QString failed = apply();
        if (!failed.isEmpty()) {
            setNotice(QStringLiteral("Not saved: ") + failed, true);
            co_return;
        }
        refreshNetwork();
        setNotice(doneText, false);
    } catch (const WcError& e) {
        // A rejection from the main device reports its message(); a stale flow changes nothing, as
        // logout has already cleared the waiting text.
        if (generation != m_generation)
            co_return;
        m_waiting.clear();
        setNotice(QStringLiteral("The main device did not sign: ") + e.message(), true);
    } catch (const std::exception& e) {
        if (generation != m_generation)
            co_return;
        m_waiting.clear();
        setNotice(QStringLiteral("The main device did not sign: ") + failureText(e), true);
    }
}
