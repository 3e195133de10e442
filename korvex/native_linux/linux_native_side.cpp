/*
 * Implements the Linux native side of the channel. handle dispatches each call by method name.
 * connect and getFd open the tunnel device once and share its descriptor. disconnect closes it,
 * asks the started engine to close its own tunnel and reports the new state. newEngine remembers
 * the engine's port and auth key for that later close.
 */
#include "linux_native_side.h"

#include "app/base/platform/os_kind.h"
#include "app/data/net/api_service.h"
#include "app/data/net/http_client.h"
#include "korvex/bridge/korvex_error.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace {

constexpr int kStateConnected = 2;
constexpr int kStateDisconnected = 4;

// Any non-map argument, including none, ends the call with a bad_arguments error naming the
// method.
QVariantMap mapArgument(const MethodCall& call) {
    if (call.arguments.typeId() != QMetaType::QVariantMap)
        throw PlatformException(QStringLiteral("bad_arguments"),
                                QStringLiteral("%1 expects a map argument").arg(call.method));
    return call.arguments.toMap();
}

// Only a QString variant passes; a missing key or a number under it throws, with the error naming
// both method and key.
QString textOf(const QVariantMap& map, const char* key, const QString& method) {
    const QVariant v = map.value(QLatin1String(key));
    if (v.typeId() != QMetaType::QString)
        throw PlatformException(QStringLiteral("bad_arguments"),
                                QStringLiteral("%1 expects the text \"%2\"").arg(method, QLatin1String(key)));
    return v.toString();
}

// The engine library takes its input as compact JSON text, with keys in QJsonObject's sorted
// order.
QByteArray jsonText(const QVariantMap& map) {
    return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
}

} // namespace

LinuxNativeSide::Options LinuxNativeSide::defaultOptions() {
    Options o;
    o.tun = std::make_shared<LinuxTunDevice>();
    o.engineLibrary = []() -> EngineLibrary& { return EngineLibraries::instance(); };
    o.logDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return o;
}

LinuxNativeSide::LinuxNativeSide(BinaryMessenger* messenger, Options options)
    : m_channel(QStringLiteral("korvex"), messenger), m_options(std::move(options)) {}

LinuxNativeSide::~LinuxNativeSide() {
    uninstall();
    closeTunnel();
}

void LinuxNativeSide::install() {
    m_channel.setMethodCallHandler([this](MethodCall call) { return handle(std::move(call)); });
}

void LinuxNativeSide::uninstall() {
    m_channel.setMethodCallHandler({});
}

bool LinuxNativeSide::installOnHost(std::shared_ptr<TunDevice> tun) {
    if (!Os::isLinux())
        return false;
    Options o = defaultOptions();
    if (tun)
        o.tun = std::move(tun);
    // Lives as long as the process, like the messenger it answers on.
    static auto* side = new LinuxNativeSide(&HostMessenger::native(), std::move(o));
    // side is created on the first call only, so a later call ignores its tun and only registers
    // the handler again.
    side->install();
    return true;
}

QString LinuxNativeSide::logFile() const {
    return QDir(m_options.logDir).filePath(QStringLiteral("brevox.txt"));
}

int LinuxNativeSide::openTunnel() {
    // While a descriptor is held the device is not opened again, so connect and getFd share one
    // descriptor.
    if (m_fd > 0)
        return m_fd;
    QString error;
    const int fd = m_options.tun->open(&error);
    // Zero counts as failure like a negative value, because 0 marks "no tunnel" in m_fd.
    if (fd <= 0)
        throw PlatformException(QStringLiteral("tun_error"), error);
    m_fd = fd;
    return fd;
}

void LinuxNativeSide::closeTunnel() {
    if (m_fd > 0)
        m_options.tun->close(m_fd);
    m_fd = 0;
}

QCoro::Task<void> LinuxNativeSide::closeEngineTunnel() {
    if (!m_engine)
        co_return;
    // The client is built on the first close and reused afterwards; the 5000 ms timeouts bound how
    // long a disconnect waits on an engine that hangs.
    if (!m_http) {
        m_http = std::make_unique<HttpClient>();
        m_http->setConnectTimeoutMs(5000);
        m_http->setReceiveTimeoutMs(5000);
    }
    ApiService engine(QStringLiteral("http://localhost:%1").arg(m_engine->port), m_http.get(),
                      m_engine->authKey);
    try {
        co_await engine.wgClose();
    } catch (const std::exception&) {
        // An engine that no longer answers has no tunnel to close; the center forgets its state. A
        // port now held by another user was sent nothing (the engine client logged it).
    }
}

QCoro::Task<void> LinuxNativeSide::notifyState(int state) {
    try {
        co_await m_channel.invokeMethod(QStringLiteral("onStateChange"), state);
    } catch (const KorvexError&) {
        // The application has not subscribed yet (no handler): the state is simply not heard.
    }
}

QCoro::Task<QVariant> LinuxNativeSide::handle(MethodCall call) {
    const QString& m = call.method;
    if (m == QLatin1String("initialize")) {
        QDir().mkpath(m_options.logDir);
        co_return true;
    }
    if (m == QLatin1String("connect")) {
        const QVariantMap config = mapArgument(call);
        // Only checks that allowIp is text; the value itself stays inside the stored config.
        textOf(config, "allowIp", m);
        // The tunnel is opened before the config is stored, so a failed open throws and leaves the
        // previous config and state untouched.
        openTunnel();
        m_config = config;
        co_await notifyState(kStateConnected);
        co_return true;
    }
    if (m == QLatin1String("getFd"))
        co_return static_cast<qlonglong>(openTunnel());
    if (m == QLatin1String("disconnect")) {
        // The descriptor is closed and the config dropped first, then the engine is asked to
        // close, and the state is reported last, after that request has finished or failed.
        closeTunnel();
        m_config.reset();
        co_await closeEngineTunnel();
        co_await notifyState(kStateDisconnected);
        co_return true;
    }
    if (m == QLatin1String("getLogFile"))
        co_return logFile();
    if (m == QLatin1String("newEngine")) {
        QVariantMap info = mapArgument(call);
        // vConfig is stripped before the map is serialized for the engine library.
        info.remove(QStringLiteral("vConfig"));
        const QVariant log = info.value(QStringLiteral("log_file"));
        // A log_file that is missing, not text, or empty is replaced by brevox.txt in the log
        // folder, which is created first.
        if (log.typeId() != QMetaType::QString || log.toString().isEmpty()) {
            QDir().mkpath(m_options.logDir);
            info.insert(QStringLiteral("log_file"), logFile());
        }
        QString answer;
        try {
            // The text holds the device private key, the auth key and the master key: it goes to
            // the engine library and nowhere else.
            answer = m_options.engineLibrary().runEngine(QString::fromUtf8(jsonText(info)));
        } catch (const KorvexError& e) {
            throw PlatformException(QStringLiteral("engine_error"), e.message());
        }
        // An empty answer counts as success, and only then are the port and auth key kept for
        // closeEngineTunnel. A non-empty answer is returned unchanged and leaves m_engine as it
        // was.
        if (answer.isEmpty())
            m_engine = EngineApi{info.value(QStringLiteral("port")).toInt(),
                                 info.value(QStringLiteral("auth_key")).toString()};
        co_return answer;
    }
    if (m == QLatin1String("registerDevice")) {
        const QVariantMap args = mapArgument(call);
        const QVariant params = args.value(QStringLiteral("params"));
        // params must be a nested map; it is serialized on its own, apart from the key and base
        // URL.
        if (params.typeId() != QMetaType::QVariantMap)
            throw PlatformException(QStringLiteral("bad_arguments"),
                                    QStringLiteral("registerDevice expects \"params\""));
        const QString key = textOf(args, "devicePrivkey", m);
        const QString baseUrl = textOf(args, "baseUrl", m);
        QString answer;
        try {
            answer = m_options.engineLibrary().registerDevice(
                key, QString::fromUtf8(jsonText(params.toMap())), baseUrl);
        } catch (const KorvexError& e) {
            throw PlatformException(QStringLiteral("engine_error"), e.message());
        }
        co_return answer;
    }
    throw MissingPluginException(m, m_channel.name());
}
