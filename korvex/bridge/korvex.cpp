/*
 * Forwards every engine and helper call to the current KorvexPlatform instance and re-emits its
 * stateChanged and appEvent signals as its own. platform() compares the current platform with the
 * bound one and rebinds when they differ, so each call reaches whichever implementation is
 * installed at that moment. The instanceReplaced signal also triggers a rebind right away.
 * registerDevice also turns the platform's answer text into a BaseReponse<TeamDevice> and maps
 * both parse and model errors to KorvexError. The singleton is allocated once and never deleted.
 */
#include "korvex/bridge/korvex.h"

#include "korvex/bridge/korvex_error.h"
#include "korvex/models/model_error.h"

#include <QJsonDocument>
#include <QJsonObject>

Korvex::Korvex() = default;

Korvex& Korvex::instance() {
    // Lives as long as the process.
    static auto* k = new Korvex;
    // Binding on every access sets up signal forwarding before a caller connects to Korvex's
    // signals.
    k->platform();
    return *k;
}

KorvexPlatform& Korvex::platform() {
    KorvexPlatform& p = KorvexPlatform::instance();
    // Comparing addresses makes repeated calls with the same platform do nothing, so each
    // platform's signals are connected only once.
    if (&p != m_bound)
        bind(p);
    return p;
}

void Korvex::bind(KorvexPlatform& p) {
    // Dropping every connection from the old platform to this object stops it from sending
    // duplicate events.
    if (m_bound)
        QObject::disconnect(m_bound, nullptr, this, nullptr);
    m_bound = &p;
    // Signal-to-signal forwarding means receivers connected to Korvex need no reconnect when the
    // platform changes.
    QObject::connect(&p, &KorvexPlatform::stateChanged, this, &Korvex::stateChanged);
    QObject::connect(&p, &KorvexPlatform::appEvent, this, &Korvex::appEvent);
    // A replaced implementation hands the streams over to the new one at once.
    QObject::connect(&p, &KorvexPlatform::instanceReplaced, this,
                     [this] { bind(KorvexPlatform::instance()); });
}

BaseReponse<TeamDevice> Korvex::parseRegistration(const QString& answer) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(answer.toUtf8(), &err);
    // Invalid JSON and a valid non-object document, such as an array, give the same KorvexError.
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw KorvexError(QStringLiteral("The registration answer is not a JSON object"));
    try {
        return BaseReponse<TeamDevice>::fromJson(doc.object());
    } catch (const ModelError& e) {
        throw KorvexError(QStringLiteral("The registration answer cannot be read: ") + e.message());
    }
}

QCoro::Task<bool> Korvex::initialize() {
    // This wrapper and each one below awaits the platform call and returns its result unchanged;
    // an exception from the platform task passes through to the caller.
    co_return co_await platform().initialize();
}
QCoro::Task<QString> Korvex::runEngine(EngineInfo info, std::optional<ConnectConfig> config) {
    co_return co_await platform().runEngine(std::move(info), std::move(config));
}
QCoro::Task<BaseReponse<TeamDevice>> Korvex::registerDevice(UserSigned signedPayload, QString devicePrivkey) {
    const QString answer =
        co_await platform().registerDevice(std::move(signedPayload), std::move(devicePrivkey));
    // Parsing runs after the await, so a malformed answer fails this task with KorvexError.
    co_return parseRegistration(answer);
}
QCoro::Task<bool> Korvex::connect(ConnectConfig config) {
    co_return co_await platform().connect(std::move(config));
}
QCoro::Task<bool> Korvex::disconnect() {
    co_return co_await platform().disconnect();
}
QCoro::Task<bool> Korvex::updateTun(ConnectConfig config) {
    co_return co_await platform().updateTun(std::move(config));
}
QCoro::Task<qint64> Korvex::getFd() {
    co_return co_await platform().getFd();
}
QCoro::Task<QString> Korvex::getGateway() {
    co_return co_await platform().getGateway();
}
QCoro::Task<bool> Korvex::routeAdd(QString gateway, QString route) {
    co_return co_await platform().routeAdd(std::move(gateway), std::move(route));
}
QCoro::Task<bool> Korvex::routeDelete(QString route) {
    co_return co_await platform().routeDelete(std::move(route));
}
QCoro::Task<QString> Korvex::getIpSegment() {
    co_return co_await platform().getIpSegment();
}
QCoro::Task<QString> Korvex::getLogFile() {
    co_return co_await platform().getLogFile();
}
QCoro::Task<QString> Korvex::getSdkVersion() {
    co_return co_await platform().getSdkVersion();
}
QCoro::Task<QString> Korvex::getRoute() {
    co_return co_await platform().getRoute();
}
QCoro::Task<QString> Korvex::getDns() {
    co_return co_await platform().getDns();
}
QCoro::Task<QString> Korvex::getLog() {
    co_return co_await platform().getLog();
}
QCoro::Task<bool> Korvex::exitApp() {
    co_return co_await platform().exitApp();
}
QCoro::Task<bool> Korvex::helperInstall() {
    co_return co_await platform().helperInstall();
}
QCoro::Task<bool> Korvex::helperUninstall() {
    co_return co_await platform().helperUninstall();
}
QCoro::Task<bool> Korvex::helperUpdate() {
    co_return co_await platform().helperUpdate();
}
QCoro::Task<bool> Korvex::helperUninstallByScript() {
    co_return co_await platform().helperUninstallByScript();
}
QCoro::Task<bool> Korvex::helperKill() {
    co_return co_await platform().helperKill();
}
QCoro::Task<QString> Korvex::getHelperStatus() {
    co_return co_await platform().getHelperStatus();
}
QCoro::Task<QString> Korvex::helperWhoami() {
    co_return co_await platform().helperWhoami();
}
