/*
 * Holds the process-wide KorvexPlatform in one shared slot and supplies the base class's fallback
 * bodies. instance() fills the slot with a MethodChannelKorvex on first use. setInstance() swaps
 * in another implementation only if that implementation was constructed with the address of
 * g_token, which subclasses obtain through the protected token(). Each operation a subclass does
 * not override throws KorvexError naming that operation.
 */
#include "korvex/bridge/korvex_platform.h"

#include "korvex/bridge/korvex_error.h"
#include "korvex/bridge/method_channel_korvex.h"

#include <QMutex>

namespace {

// Only the address of this object serves as the registration token; its value is never read.
const char g_token = 0;

// Being a function-local static, the slot is built on the first call and not during static
// initialization.
std::shared_ptr<KorvexPlatform>& slot() {
    static std::shared_ptr<KorvexPlatform> s;
    return s;
}

// Example: unimplemented("getFd") throws "getFd() has not been implemented.".
[[noreturn]] void unimplemented(const char* name) {
    throw KorvexError(QStringLiteral("%1() has not been implemented.").arg(QLatin1String(name)));
}

} // namespace

KorvexPlatform::KorvexPlatform(const void* token, QObject* parent) : QObject(parent), m_token(token) {}
KorvexPlatform::~KorvexPlatform() = default;

const void* KorvexPlatform::token() {
    return &g_token;
}

KorvexPlatform& KorvexPlatform::instance() {
    // The default is created only while the slot is empty; once setInstance has run, the installed
    // object is returned instead.
    if (!slot())
        slot() = std::make_shared<MethodChannelKorvex>();
    return *slot();
}

void KorvexPlatform::setInstance(std::shared_ptr<KorvexPlatform> platform) {
    if (!platform || platform->m_token != &g_token)
        throw KorvexError(
            QStringLiteral("The engine bridge implementation was not built with the registration token"));
    // The old implementation is moved out first, so the new one is already installed when
    // instanceReplaced is emitted. `old` keeps the previous object alive through the emit, and it
    // is released on return unless someone else still holds it.
    std::shared_ptr<KorvexPlatform> old = std::move(slot());
    slot() = std::move(platform);
    if (old)
        emit old->instanceReplaced();
}

// These bodies contain no co_await or co_return, so they are plain functions and not coroutines:
// the KorvexError is thrown by the call itself, before any Task exists to await.
QCoro::Task<bool> KorvexPlatform::initialize() {
    unimplemented("initialize");
}
QCoro::Task<QString> KorvexPlatform::runEngine(EngineInfo, std::optional<ConnectConfig>) {
    unimplemented("runEngine");
}
QCoro::Task<QString> KorvexPlatform::registerDevice(UserSigned, QString) {
    unimplemented("registerDevice");
}
QCoro::Task<bool> KorvexPlatform::connect(ConnectConfig) {
    unimplemented("connect");
}
QCoro::Task<bool> KorvexPlatform::disconnect() {
    unimplemented("disconnect");
}
QCoro::Task<bool> KorvexPlatform::updateTun(ConnectConfig) {
    unimplemented("updateTun");
}
QCoro::Task<qint64> KorvexPlatform::getFd() {
    unimplemented("getFd");
}
QCoro::Task<QString> KorvexPlatform::getGateway() {
    unimplemented("getGateway");
}
QCoro::Task<bool> KorvexPlatform::routeAdd(QString, QString) {
    unimplemented("routeAdd");
}
QCoro::Task<bool> KorvexPlatform::routeDelete(QString) {
    unimplemented("routeDelete");
}
QCoro::Task<QString> KorvexPlatform::getIpSegment() {
    unimplemented("getIpSegment");
}
QCoro::Task<QString> KorvexPlatform::getLogFile() {
    unimplemented("getLogFile");
}
QCoro::Task<QString> KorvexPlatform::getSdkVersion() {
    unimplemented("getSdkVersion");
}
QCoro::Task<QString> KorvexPlatform::getRoute() {
    unimplemented("getRoute");
}
QCoro::Task<QString> KorvexPlatform::getDns() {
    unimplemented("getDns");
}
QCoro::Task<QString> KorvexPlatform::getLog() {
    unimplemented("getLog");
}
QCoro::Task<bool> KorvexPlatform::exitApp() {
    unimplemented("exitApp");
}
QCoro::Task<bool> KorvexPlatform::helperInstall() {
    unimplemented("helperInstall");
}
QCoro::Task<bool> KorvexPlatform::helperUninstall() {
    unimplemented("helperUninstall");
}
QCoro::Task<bool> KorvexPlatform::helperUpdate() {
    unimplemented("helperUpdate");
}
QCoro::Task<bool> KorvexPlatform::helperUninstallByScript() {
    unimplemented("helperUninstallByScript");
}
QCoro::Task<bool> KorvexPlatform::helperKill() {
    unimplemented("helperKill");
}
QCoro::Task<QString> KorvexPlatform::getHelperStatus() {
    unimplemented("getHelperStatus");
}
QCoro::Task<QString> KorvexPlatform::helperWhoami() {
    unimplemented("helperWhoami");
}
