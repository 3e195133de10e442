/*
 * Implements the engine bridge over the "korvex" method channel, with Windows-only detours to the
 * engine library and to a log path under the support directory. Most operations go through
 * invokeBool or invokeText, which await the channel call and turn an answer of the wrong type into
 * a KorvexError. Calls coming back from the native side become the stateChanged and appEvent
 * signals through handleNativeCall, which initialize installs before its first call. Settings are
 * read through functions each time they are used.
 */
#include "korvex/bridge/method_channel_korvex.h"

#include "app/base/config/endpoints.h"
#include "app/base/platform/os_kind.h"
#include "korvex/bridge/korvex_error.h"

#include <QDir>
#include <QStandardPaths>

namespace {

[[noreturn]] void wrongAnswer(const QString& method, const char* expected, const QVariant& got) {
    // An invalid QVariant, which is what a null answer decodes to, is named "nothing". For
    // example, a null answer to getGateway reads "The native side answered getGateway with nothing
    // instead of a text".
    const QString kind = got.isValid() ? QString::fromLatin1(got.typeName()) : QStringLiteral("nothing");
    throw KorvexError(QStringLiteral("The native side answered %1 with %2 instead of %3")
                          .arg(method, kind, QLatin1String(expected)));
}

bool isInteger(const QVariant& v) {
    // Accepts both widths the decoder produces for integers (Int from int32, LongLong from int64)
    // as well as the unsigned ones.
    const int t = v.typeId();
    return t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt ||
           t == QMetaType::ULongLong;
}

} // namespace

MethodChannelKorvex::Settings MethodChannelKorvex::defaultSettings() {
    Settings s;
    // Each setting is a lambda, so the endpoint, the directory and the library are looked up when
    // used, not when the bridge is built.
    s.centerBaseUrl = [] { return Endpoints::current().centerUrl; };
    s.supportDir = [] { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); };
    s.engineLibrary = []() -> EngineLibrary& { return EngineLibraries::instance(); };
    return s;
}

MethodChannelKorvex::MethodChannelKorvex(BinaryMessenger* messenger, Settings settings)
    : KorvexPlatform(token()), m_channel(QString::fromLatin1(kChannel), messenger),
      m_settings(std::move(settings)) {}

QString MethodChannelKorvex::windowsLogFile() const {
    return QDir::toNativeSeparators(m_settings.supportDir() + QStringLiteral("/brevox.txt"));
}

QCoro::Task<bool> MethodChannelKorvex::invokeBool(QString method, QVariant arguments) {
    const QVariant v = co_await m_channel.invokeMethod(method, std::move(arguments));
    // The check is strict: an integer 1 or the text "true" is rejected, not converted.
    if (v.typeId() != QMetaType::Bool)
        wrongAnswer(method, "a bool", v);
    co_return v.toBool();
}

QCoro::Task<QString> MethodChannelKorvex::invokeText(QString method, QVariant arguments) {
    const QVariant v = co_await m_channel.invokeMethod(method, std::move(arguments));
    if (v.typeId() != QMetaType::QString)
        wrongAnswer(method, "a text", v);
    co_return v.toString();
}

// Arguments of the wrong type are dropped silently. Any other method name is answered, like a
// recognised one, with a null success result and not with "not implemented".
QCoro::Task<QVariant> MethodChannelKorvex::handleNativeCall(MethodCall call) {
    if (call.method == QLatin1String("onStateChange")) {
        if (isInteger(call.arguments))
            emit stateChanged(call.arguments.toInt());
    } else if (call.method == QLatin1String("onAppEvent")) {
        if (call.arguments.typeId() == QMetaType::QString)
            emit appEvent(call.arguments.toString());
    }
    co_return QVariant();
}

QCoro::Task<bool> MethodChannelKorvex::initialize() {
    // On Windows the handler is never installed, so no native call reaches stateChanged or
    // appEvent there.
    if (Os::isWindows())
        co_return false;
    // The handler is installed before "initialize" is sent, so native calls made during or right
    // after the other side's initialization already find it.
    m_channel.setMethodCallHandler([this](MethodCall call) { return handleNativeCall(std::move(call)); });
    co_return co_await invokeBool(QStringLiteral("initialize"));
}

QCoro::Task<QString> MethodChannelKorvex::runEngine(EngineInfo info, std::optional<ConnectConfig> config) {
    if (Os::isWindows()) {
        // This overwrites whatever log file the caller set, so the engine writes to the same path
        // that getLogFile answers on Windows.
        info.logFile = windowsLogFile();
        // Blocks the calling thread until the engine has started or failed. The text holds the
        // device private key, the auth key and the master key: it goes to the library only.
        co_return m_settings.engineLibrary().runEngine(QString::fromUtf8(info.toJsonText()));
    }
    // Off Windows the engine info travels as a map with the optional connect config nested under
    // "vConfig", and the native method is named "newEngine".
    QVariantMap args = info.toJson().toVariantMap();
    if (config)
        args.insert(QStringLiteral("vConfig"), config->toJson().toVariantMap());
    co_return co_await invokeText(QStringLiteral("newEngine"), args);
}

QCoro::Task<QString> MethodChannelKorvex::registerDevice(UserSigned signedPayload, QString devicePrivkey) {
    const QString baseUrl = m_settings.centerBaseUrl();
    if (Os::isWindows()) {
        // Argument order for the library: the private key, then the signed payload as JSON text,
        // then the base address.
        co_return m_settings.engineLibrary().registerDevice(
            devicePrivkey, QString::fromUtf8(signedPayload.toJsonText()), baseUrl);
    }
    const QVariantMap args{{QStringLiteral("params"), signedPayload.toJson().toVariantMap()},
                           {QStringLiteral("devicePrivkey"), devicePrivkey},
                           {QStringLiteral("baseUrl"), baseUrl}};
    co_return co_await invokeText(QStringLiteral("registerDevice"), args);
}

QCoro::Task<bool> MethodChannelKorvex::connect(ConnectConfig config) {
    co_return co_await invokeBool(QStringLiteral("connect"), config.toJson().toVariantMap());
}

QCoro::Task<bool> MethodChannelKorvex::disconnect() {
    co_return co_await invokeBool(QStringLiteral("disconnect"));
}

QCoro::Task<bool> MethodChannelKorvex::updateTun(ConnectConfig config) {
    co_return co_await invokeBool(QStringLiteral("updateTun"), config.toJson().toVariantMap());
}

QCoro::Task<qint64> MethodChannelKorvex::getFd() {
    const QString method = QStringLiteral("getFd");
    const QVariant v = co_await m_channel.invokeMethod(method);
    // Any of the four integer types passes and is widened to qint64.
    if (!isInteger(v))
        wrongAnswer(method, "an integer", v);
    co_return v.toLongLong();
}

QCoro::Task<QString> MethodChannelKorvex::getGateway() {
    co_return co_await invokeText(QStringLiteral("getGateway"));
}

QCoro::Task<bool> MethodChannelKorvex::routeAdd(QString gateway, QString route) {
    // The native side reads these by key, so the parameter order (gateway, route) does not carry
    // over to the map.
    const QVariantMap args{{QStringLiteral("route"), route}, {QStringLiteral("gateway"), gateway}};
    co_return co_await invokeBool(QStringLiteral("routeAdd"), args);
}

QCoro::Task<bool> MethodChannelKorvex::routeDelete(QString route) {
    // The route is sent as a bare text argument, not inside a map.
    co_return co_await invokeBool(QStringLiteral("routeDelete"), route);
}

QCoro::Task<QString> MethodChannelKorvex::getIpSegment() {
    // An empty text is sent as the argument, so the native side receives a string and not null.
    co_return co_await invokeText(QStringLiteral("getIpSegment"), QString(QLatin1String("")));
}

QCoro::Task<QString> MethodChannelKorvex::getLogFile() {
    if (Os::isWindows())
        co_return windowsLogFile();
    co_return co_await invokeText(QStringLiteral("getLogFile"));
}

QCoro::Task<QString> MethodChannelKorvex::getSdkVersion() {
    co_return co_await invokeText(QStringLiteral("getSdkVersion"));
}
QCoro::Task<QString> MethodChannelKorvex::getRoute() {
    co_return co_await invokeText(QStringLiteral("getRoute"));
}
QCoro::Task<QString> MethodChannelKorvex::getDns() {
    co_return co_await invokeText(QStringLiteral("getDns"));
}
QCoro::Task<QString> MethodChannelKorvex::getLog() {
    co_return co_await invokeText(QStringLiteral("getLog"));
}
QCoro::Task<bool> MethodChannelKorvex::exitApp() {
    co_return co_await invokeBool(QStringLiteral("exitApp"));
}
QCoro::Task<bool> MethodChannelKorvex::helperInstall() {
    co_return co_await invokeBool(QStringLiteral("helperInstall"));
}
QCoro::Task<bool> MethodChannelKorvex::helperUninstall() {
    co_return co_await invokeBool(QStringLiteral("helperUninstall"));
}
QCoro::Task<bool> MethodChannelKorvex::helperUpdate() {
    co_return co_await invokeBool(QStringLiteral("helperUpdate"));
}

QCoro::Task<bool> MethodChannelKorvex::helperUninstallByScript() {
    co_return co_await invokeBool(QStringLiteral("helperUninstallByScript"), QStringLiteral("reset_helper"));
}

QCoro::Task<bool> MethodChannelKorvex::helperKill() {
    if (!Os::isMacOS())
        co_return true;
    co_return co_await invokeBool(QStringLiteral("helperKill"));
}

QCoro::Task<QString> MethodChannelKorvex::getHelperStatus() {
    co_return co_await invokeText(QStringLiteral("getHelperStatus"));
}
QCoro::Task<QString> MethodChannelKorvex::helperWhoami() {
    co_return co_await invokeText(QStringLiteral("helperWhoami"));
}
