/*
 * Starts one local API server per process from an EngineInfo JSON and registers devices with the
 * center. run validates the JSON and, holding a global mutex, stops any running engine. It then
 * builds the network map source, moves a new EngineServer to its own QThread, runs listen there
 * and probes the port before reporting success. stopLocked is the single teardown path, used by
 * stop, by run's failure branches and by a Qt post routine at exit. registerDevice checks the
 * user's signature locally, adds the device's own signature and passes the center's envelope back.
 */
#include "engine_host.h"

#include "center_link.h"
#include "device_keys.h"
#include "engine_server.h"
#include "qt_host.h"

#include "app/core/keys/crypto_library.h"
#include "app/core/keys/encoding.h"
#include "app/core/keys/signatures.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

namespace {

// Both pointers are null when no engine runs; they are read and written only under g_mutex.
struct Running {
    QThread* thread = nullptr;
    EngineServer* server = nullptr;
};

QMutex g_mutex;
Running g_running;
bool g_postRoutineAdded = false;

// An empty path turns logging off, and a file that cannot be opened is skipped silently; each line
// is prefixed with the local time in ISO form.
void appendLog(const QString& path, const QString& line) {
    if (path.isEmpty())
        return;
    QFile f(path);
    if (f.open(QIODevice::Append | QIODevice::Text))
        f.write(
            (QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char(' ') + line + QLatin1Char('\n'))
                .toUtf8());
}

// The caller must hold g_mutex, and this must not run on the engine thread, because
// BlockingQueuedConnection would then wait on itself. The server's stop runs on the engine thread,
// where its sockets and timers live. The thread is then quit and joined before anything is
// deleted.
void stopLocked() {
    if (!g_running.thread)
        return;
    QMetaObject::invokeMethod(g_running.server, "stop", Qt::BlockingQueuedConnection);
    g_running.thread->quit();
    g_running.thread->wait();
    delete g_running.server;
    delete g_running.thread;
    g_running = {};
}

// Registered as a Qt post routine, so an engine still running when the application object is
// destroyed is torn down.
void stopAtExit() {
    QMutexLocker lock(&g_mutex);
    stopLocked();
}

// Sends GET /config/hosts with the auth key and waits for an HTTP 200 answer.
bool answers(int port, const QString& authKey) {
    // Proves that the server accepts connections and the auth key. Only the status line matters:
    // data is read until a CRLF arrives or 3 s pass without data, so "HTTP/1.1 401 Unauthorized"
    // gives false.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    if (!socket.waitForConnected(3000))
        return false;
    socket.write("GET /config/hosts HTTP/1.1\r\nHost: localhost\r\nAuthorization: " + authKey.toUtf8() +
                 "\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    while (!reply.contains("\r\n") && socket.waitForReadyRead(3000))
        reply += socket.readAll();
    return reply.startsWith("HTTP/1.1 200");
}

// A required key that is missing gives "missing", and one present with any non-string value, null
// included, gives "must be a text". An optional key that is absent or null succeeds and leaves
// *out untouched.
bool readText(const QJsonObject& o, const char* key, QString* out, QString* error, bool required = true) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString()) {
        *out = v.toString();
        return true;
    }
    if (!required && (v.isUndefined() || v.isNull()))
        return true;
    *error = v.isUndefined() ? QStringLiteral("engine info is missing \"%1\"").arg(QLatin1String(key))
                             : QStringLiteral("engine info \"%1\" must be a text").arg(QLatin1String(key));
    return false;
}

} // namespace

namespace EngineHost {

QString run(const QByteArray& engineInfoJson) {
    // For a host that has not used libcrypto yet: no exit handler racing the engine thread's end.
    CryptoLibrary::initialiseForProcess();
    // A host that is not a Qt application (a C program, a script) gets the engine's own.
    if (!QtHost::ensure())
        return QStringLiteral("the engine cannot start its event loop");
    QJsonParseError perr{};
    const QJsonDocument doc = QJsonDocument::fromJson(engineInfoJson, &perr);
    if (perr.error != QJsonParseError::NoError || !doc.isObject())
        return QStringLiteral("engine info is not a JSON object");
    const QJsonObject o = doc.object();

    EngineConfig config;
    QString error;
    const QJsonValue port = o.value(QLatin1String("port"));
    if (port.isUndefined())
        return QStringLiteral("engine info is missing \"port\"");
    // Accepts only a whole JSON number in 1..65535. For 8080.5, toInteger gives its default 0, so
    // the equality fails; 0 and 70000 fail the range.
    if (!port.isDouble() || port.toDouble() != static_cast<double>(port.toInteger()) ||
        port.toInteger() < 1 || port.toInteger() > 65535)
        return QStringLiteral("engine info \"port\" must be a port number");
    config.port = static_cast<int>(port.toInteger());
    // qiv and resolver_address are only type-checked; their values are dropped here.
    QString ignored;
    if (!readText(o, "userkey", &config.userkey, &error) ||
        !readText(o, "device_privkey", &config.devicePrivkey, &error) ||
        !readText(o, "auth_key", &config.authKey, &error) ||
        !readText(o, "base_url", &config.baseUrl, &error) ||
        !readText(o, "net_mode", &config.netMode, &error) ||
        !readText(o, "master_key", &config.masterKey, &error) ||
        !readText(o, "qiv", &ignored, &error, false) ||
        !readText(o, "resolver_address", &ignored, &error, false) ||
        !readText(o, "log_file", &config.logFile, &error, false))
        return error;
    if (config.authKey.isEmpty())
        return QStringLiteral("engine info \"auth_key\" must not be empty");
    // Only the type of "deny" is checked here; absent or null is allowed.
    const QJsonValue deny = o.value(QLatin1String("deny"));
    if (!deny.isUndefined() && !deny.isNull() && !deny.isArray())
        return QStringLiteral("engine info \"deny\" must be a list");
    config.devicePubkey = DeviceKeys::publicKeyHex(config.devicePrivkey);

    // Held for the whole start, so concurrent run and stop calls take turns and at most one engine
    // exists.
    QMutexLocker lock(&g_mutex);
    if (!g_postRoutineAdded) {
        // Added once per process, however often run is called.
        qAddPostRoutine(stopAtExit);
        g_postRoutineAdded = true;
    }
    // The old engine releases its port before the new one binds, so a restart on the same port can
    // succeed.
    stopLocked();

    // Copied out because config is moved into EngineApi below.
    const QString logFile = config.logFile;
    const QString authKey = config.authKey;
    const int listenPort = config.port;
    // The network comes from the center's map; a map file named in the environment replaces it.
    std::unique_ptr<NetworkMapSource> source =
        qEnvironmentVariableIsSet(FileNetworkMapSource::kEnvVar)
            ? FileNetworkMapSource::fromEnvironment(config.userkey)
            : std::make_unique<CenterNetworkMapSource>(config.baseUrl, config.userkey, config.devicePrivkey,
                                                       config.devicePubkey, config.masterKey);
    auto api = std::make_unique<EngineApi>(std::move(config), std::move(source));
    // Created without a parent, which moveToThread requires; from here it belongs to the engine
    // thread.
    auto* server = new EngineServer(std::move(api));
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("brevox-engine"));
    server->moveToThread(thread);
    thread->start();

    QString listenError;
    // listen runs on the engine thread, so the QTcpServer and timer it creates belong there; the
    // blocking call makes run wait for its result.
    QMetaObject::invokeMethod(server, "listen", Qt::BlockingQueuedConnection,
                              Q_RETURN_ARG(QString, listenError));
    // Recorded before the error check so that stopLocked can join and delete the thread on either
    // failure path.
    g_running = {thread, server};
    if (!listenError.isEmpty()) {
        stopLocked();
        appendLog(logFile, QStringLiteral("engine start failed: ") + listenError);
        return listenError;
    }
    // Blocks this thread for up to a few seconds while the engine thread's loop serves the probe.
    if (!answers(listenPort, authKey)) {
        stopLocked();
        appendLog(logFile, QStringLiteral("engine start failed: the local API does not answer"));
        return QStringLiteral("the engine's local API does not answer on port %1").arg(listenPort);
    }
    appendLog(logFile, QStringLiteral("engine started on 127.0.0.1:%1").arg(listenPort));
    return {};
}

void stop() {
    QMutexLocker lock(&g_mutex);
    stopLocked();
}

} // namespace EngineHost

namespace EngineRegistration {

namespace {

QByteArray answer(int code, const QString& msg, const QJsonValue& data = QJsonValue::Null) {
    return envelope(code, msg, data);
}

// The long key wins when it is present and not null, even if it is not a string. For {"user_sign":
// 5, "sign": "abc"} the result is "", not "abc".
QString longOrShort(const QJsonObject& o, const char* longKey, const char* shortKey) {
    const QJsonValue v = o.value(QLatin1String(longKey));
    if (!v.isUndefined() && !v.isNull())
        return v.isString() ? v.toString() : QString();
    return o.value(QLatin1String(shortKey)).toString();
}

} // namespace

// Step order: event loop, device key, center address, JSON shape, base64, user signature, device
// signature, then the center. Each local failure answers 400 or 401 without contacting the center.
QByteArray registerDevice(const QString& devicePrivkey, const QByteArray& userSignedJson,
                          const QString& baseUrl) {
    if (!QtHost::ensure())
        return answer(500, QStringLiteral("the engine cannot start its event loop"));
    const QString devicePubkey = DeviceKeys::publicKeyHex(devicePrivkey);
    if (devicePubkey.isEmpty())
        return answer(400, QStringLiteral("invalid device private key"));
    const QString center = CenterLink::vrekBase(baseUrl);
    if (center.isEmpty())
        return answer(400, QStringLiteral("invalid center address"));

    const QJsonDocument doc = QJsonDocument::fromJson(userSignedJson);
    if (!doc.isObject())
        return answer(400, QStringLiteral("signed payload is not a JSON object"));
    const QJsonObject signedObj = doc.object();
    const QString userkey = signedObj.value(QLatin1String("userkey")).toString();
    const QString sign = longOrShort(signedObj, "user_sign", "sign");
    const QString payloadText = longOrShort(signedObj, "user_payload", "payload");
    if (userkey.isEmpty() || sign.isEmpty() || payloadText.isEmpty())
        return answer(400, QStringLiteral("signed payload needs userkey, user_sign and user_payload"));
    // AbortOnBase64DecodingErrors makes any invalid character fail the decode instead of being
    // skipped.
    const auto payloadBytes =
        QByteArray::fromBase64Encoding(payloadText.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto signature =
        QByteArray::fromBase64Encoding(sign.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!payloadBytes || !signature)
        return answer(400, QStringLiteral("signed payload is not base64"));
    // A payload the user did not sign goes no further than the engine.
    if (!DeviceKeys::verify(userkey, *signature, *payloadBytes))
        return answer(401, QStringLiteral("invalid signature"));

    // The device proves it holds its key by signing the user's payload; the center checks both.
    QByteArray deviceSign;
    // Any std::exception from signing is answered as an invalid device key.
    try {
        deviceSign = Identity::signByPrivatekey(devicePrivkey, *payloadBytes);
    } catch (const std::exception&) {
        return answer(400, QStringLiteral("invalid device private key"));
    }
    // The user's fields are forwarded as the received base64 texts, not re-encoded from the
    // decoded bytes.
    const QJsonObject body{
        {QStringLiteral("pubkey"), devicePubkey},
        {QStringLiteral("platform"), CenterLink::platformName()},
        {QStringLiteral("user_signed"), QJsonObject{{QStringLiteral("userkey"), userkey},
                                                    {QStringLiteral("user_sign"), sign},
                                                    {QStringLiteral("user_payload"), payloadText}}},
        {QStringLiteral("sign"), Encoding::toBase64(deviceSign)}};
    const CenterLink::Reply reply = CenterLink::request(center + QStringLiteral("/device/register"), "POST",
                                                        QJsonDocument(body).toJson(QJsonDocument::Compact));
    // A transport failure (no HTTP answer) becomes 502 with the link's reason.
    if (!reply.error.isEmpty())
        return answer(502, reply.error);
    const QJsonDocument centerAnswer = QJsonDocument::fromJson(reply.body);
    // Any JSON object with a numeric "code" is passed back compacted, whatever the HTTP status.
    // Anything else becomes 502 citing the status.
    if (!centerAnswer.isObject() || !centerAnswer.object().value(QLatin1String("code")).isDouble())
        return answer(502,
                      QStringLiteral("the center's answer is not an envelope (HTTP %1)").arg(reply.status));
    return centerAnswer.toJson(QJsonDocument::Compact);
}

} // namespace EngineRegistration
