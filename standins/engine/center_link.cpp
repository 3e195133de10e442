/*
 * Reaches the center through a small hand-written HTTP/1.1 client that keeps one connection open
 * per thread, and builds the engine's network map source on top of it. request() writes the whole
 * request, reads until the Content-Length of the answer has arrived, sends it once more when a
 * reused connection yields nothing, and drops the connection whenever the answer is incomplete or
 * the center closes it. CenterNetworkMapSource fetches the map under the "/vrek" base, opens each
 * device's name and address with the master key, drops what does not open and keeps the last good
 * map for when the center cannot be reached. Its posts sign a compact JSON payload with the device
 * key.
 */
#include "center_link.h"

#include "app/core/keys/encoding.h"
#include "app/core/keys/encrypted_text.h"
#include "app/core/keys/signatures.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslSocket>
#include <QUrl>

#include <exception>
#include <memory>

namespace CenterLink {

namespace {

// The connection of one engine thread to the center, kept open between requests (HTTP/1.1
// keep-alive) as long as the center keeps it: the engine reads the network map for most of its
// API calls, and a new connection for each would leave a socket in TIME_WAIT every time.
struct KeptConnection {
    std::unique_ptr<QSslSocket> socket;
    QString host;
    quint16 port = 0;
    bool tls = false;
};

KeptConnection& keptConnection() {
    // thread_local gives every engine thread its own socket, so threads never share one and no
    // lock is needed.
    thread_local KeptConnection kept;
    return kept;
}

// The kept connection when it leads to the same place and is still open, else a new one.
QSslSocket* connectionTo(const QString& host, quint16 port, bool tls, bool* reused) {
    KeptConnection& kept = keptConnection();
    *reused = kept.socket && kept.host == host && kept.port == port && kept.tls == tls &&
              kept.socket->state() == QAbstractSocket::ConnectedState;
    // Replacing the unique_ptr destroys the previous socket; the caller waits for the new
    // connection or handshake itself.
    if (!*reused) {
        kept.socket = std::make_unique<QSslSocket>();
        kept.host = host;
        kept.port = port;
        kept.tls = tls;
        if (tls)
            kept.socket->connectToHostEncrypted(host, port);
        else
            kept.socket->connectToHost(host, port);
    }
    return kept.socket.get();
}

} // namespace

Reply request(const QString& urlText, const QByteArray& method, const QByteArray& body, int timeoutMs) {
    Reply reply;
    const QUrl url(urlText);
    const bool tls = url.scheme() == QLatin1String("https");
    // Only http and https addresses with a host are accepted.
    if (!url.isValid() || (!tls && url.scheme() != QLatin1String("http")) || url.host().isEmpty()) {
        reply.error = QStringLiteral("invalid center address");
        return reply;
    }
    // An https address without a port uses 443, an http one 80.
    const quint16 port = quint16(url.port(tls ? 443 : 80));
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    // Host carries the authority, so a non-default port stays in it.
    QByteArray head = method + ' ' + target + " HTTP/1.1\r\nHost: " + url.authority().toUtf8() +
                      "\r\nAccept: application/json\r\n";
    // GET sends neither body nor length; any other method always sends Content-Length, which is 0
    // for an empty body.
    if (method != "GET")
        head +=
            "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    const QByteArray out = head + "\r\n" + (method != "GET" ? body : QByteArray());

    QElapsedTimer clock;
    clock.start();
    // The time left of the one budget shared by connecting, both attempts and every read, never
    // below 1 ms, so no wait receives -1, which Qt reads as no limit.
    const auto left = [&] { return std::max(1, int(timeoutMs - clock.elapsed())); };
    // A kept connection the center has closed meanwhile gives no answer at all: the request is then
    // sent once more on a new connection.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool reused = false;
        QSslSocket& socket = *connectionTo(url.host(), port, tls, &reused);
        // A reused socket is already connected; a new one must finish connecting or its TLS
        // handshake first, and on failure the slot is cleared so the next call starts afresh.
        if (!reused && !(tls ? socket.waitForEncrypted(left()) : socket.waitForConnected(left()))) {
            keptConnection().socket.reset();
            reply.error = QStringLiteral("the center does not answer");
            return reply;
        }
        socket.write(out);

        QByteArray raw;
        qsizetype headerEnd = -1;
        qsizetype length = -1;
        bool closes = false; // the center closes the connection after this answer
        // Reading stops when the body named by Content-Length has all arrived, the connection
        // drops or the budget runs out; a wait that times out while still connected only loops to
        // check the clock again.
        while (clock.elapsed() < timeoutMs) {
            // The +4 skips the blank line: with the header ending at byte 100 and a Content-Length
            // of 50, the answer is whole at 154 bytes.
            if (headerEnd >= 0 && length >= 0 && raw.size() >= headerEnd + 4 + length)
                break;
            if (!socket.waitForReadyRead(left())) {
                if (socket.state() != QAbstractSocket::ConnectedState)
                    break;
                continue;
            }
            raw += socket.readAll();
            // Headers are parsed once, on the first read that holds the blank line; splitting on
            // '\n' leaves a '\r' on each line, which trimmed() removes.
            if (headerEnd < 0 && (headerEnd = raw.indexOf("\r\n\r\n")) >= 0) {
                for (const QByteArray& line : raw.left(headerEnd).split('\n')) {
                    const QByteArray lower = line.toLower();
                    if (lower.startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                    else if (lower.startsWith("connection:"))
                        closes = lower.mid(11).trimmed() == "close";
                }
            }
        }
        // Picks up bytes that arrived after the loop's last wait.
        raw += socket.readAll();
        const bool whole = headerEnd >= 0 && length >= 0 && raw.size() >= headerEnd + 4 + length;
        // The connection is kept only when the answer was whole, the center did not ask to close
        // and the socket is still up, so the next request does not start on a half-read stream.
        if (!whole || closes || socket.state() != QAbstractSocket::ConnectedState)
            keptConnection().socket.reset();
        if (headerEnd < 0) {
            // A reused connection that gave nothing while time remains is taken as one the center
            // had closed; the retry opens a new socket because the slot was just cleared.
            if (reused && raw.isEmpty() && clock.elapsed() < timeoutMs)
                continue;
            reply.error = QStringLiteral("the center's answer is not HTTP");
            return reply;
        }
        // The status is the second word of the status line: "HTTP/1.1 200 OK" gives 200, and a
        // line without one gives 0.
        const QList<QByteArray> status = raw.left(raw.indexOf("\r\n")).split(' ');
        reply.status = status.value(1).toInt();
        // Without a Content-Length the body is whatever has arrived.
        reply.body = raw.mid(headerEnd + 4, length >= 0 ? length : -1);
        return reply;
    }
    reply.error = QStringLiteral("the center's answer is not HTTP");
    return reply;
}

QString vrekBase(const QString& centerBaseUrl) {
    QString base = centerBaseUrl.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QUrl url(base);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
        url.host().isEmpty() || url.hasQuery() || url.hasFragment())
        return {};
    if (!base.endsWith(QLatin1String("/vrek")))
        base += QStringLiteral("/vrek");
    return base;
}

QString platformName() {
    // The value is lower-cased, and one that is unset or not in the list gives "linux".
    const QString os = qEnvironmentVariable("PLOVERA_OS").toLower();
    static const QStringList known{QStringLiteral("windows"), QStringLiteral("macos"),
                                   QStringLiteral("linux"), QStringLiteral("android"), QStringLiteral("ios")};
    return known.contains(os) ? os : QStringLiteral("linux");
}

} // namespace CenterLink

namespace {

// Opens an encrypted text; none when it is not one under the key.
std::optional<QString> open(const QString& masterKey, const QJsonValue& v) {
    // A decryption that throws a std::exception gives none instead of ending the load.
    try {
        return EncryptedText::decryptFromBase64(masterKey, v.toString());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The record with "name" and "ipaddress" opened; none when either does not open.
std::optional<QJsonObject> opened(const QString& masterKey, QJsonObject record) {
    // Both fields must open, else the whole record is refused.
    for (const char* key : {"name", "ipaddress"}) {
        const auto plain = open(masterKey, record.value(QLatin1String(key)));
        if (!plain)
            return std::nullopt;
        record.insert(QLatin1String(key), *plain);
    }
    return record;
}

} // namespace

CenterNetworkMapSource::CenterNetworkMapSource(QString centerBaseUrl, QString userkey, QString devicePrivkey,
                                               QString devicePubkey, QString masterKey)
    : m_base(CenterLink::vrekBase(centerBaseUrl)), m_userkey(std::move(userkey)),
      m_devicePrivkey(std::move(devicePrivkey)), m_devicePubkey(std::move(devicePubkey)),
      m_masterKey(std::move(masterKey)) {}

CenterNetworkMapSource::~CenterNetworkMapSource() {
    // Both keys are overwritten with '0' characters before the strings are released.
    m_devicePrivkey.fill(QLatin1Char('0'));
    m_masterKey.fill(QLatin1Char('0'));
}

bool CenterNetworkMapSource::load(QJsonObject* map, QString* error) {
    if (m_base.isEmpty()) {
        *error = QStringLiteral("the engine has no valid center address");
        return false;
    }
    const CenterLink::Reply reply = CenterLink::request(
        m_base + QStringLiteral("/netmap/") + m_userkey + QLatin1Char('/') + m_devicePubkey, "GET");
    const QJsonObject envelope = QJsonDocument::fromJson(reply.body).object();
    // A transport failure hands back the last good map, when there is one, as if the load had
    // succeeded; without one it falls through and reports the transport error.
    if (!reply.error.isEmpty() && m_lastGood) {
        *map = *m_lastGood;
        return true;
    }
    // The answer must be HTTP 200, carry an envelope code of 200 and hold an object under "data".
    if (reply.status != 200 || envelope.value(QLatin1String("code")).toInt() != 200 ||
        !envelope.value(QLatin1String("data")).isObject()) {
        *error = reply.error.isEmpty() ? QStringLiteral("the center refused the network map: ") +
                                             envelope.value(QLatin1String("msg")).toString()
                                       : reply.error;
        return false;
    }
    QJsonObject data = envelope.value(QLatin1String("data")).toObject();
    QJsonArray devices;
    // Devices that do not open under the master key are left out without an error.
    for (const QJsonValue& d : data.value(QLatin1String("devices")).toArray()) {
        if (const auto o = opened(m_masterKey, d.toObject()))
            devices.append(*o);
    }
    data.insert(QStringLiteral("devices"), devices);
    const QJsonValue servicesValue = data.value(QLatin1String("services"));
    // Services are rewritten only when present as an array; a service whose device does not open
    // is dropped.
    if (servicesValue.isArray()) {
        QJsonArray services;
        for (const QJsonValue& s : servicesValue.toArray()) {
            QJsonObject service = s.toObject();
            if (const auto device = opened(m_masterKey, service.value(QLatin1String("device")).toObject())) {
                service.insert(QStringLiteral("device"), *device);
                services.append(service);
            }
        }
        data.insert(QStringLiteral("services"), services);
    }
    // After this "hosts" and "derp" are always arrays, so readers need not check them.
    for (const char* list : {"hosts", "derp"}) {
        if (!data.value(QLatin1String(list)).isArray())
            data.insert(QLatin1String(list), QJsonArray());
    }
    // Only a fully processed map becomes the fallback for later transport failures.
    m_lastGood = data;
    *map = data;
    return true;
}

// Sends {"pubkey", "payload", "sign"} with payload and signature in Base64, and returns an empty
// text on success or a message naming `what` on failure.
QString CenterNetworkMapSource::postSigned(const QString& path, const QJsonObject& payloadObj,
                                           const char* what, int timeoutMs) {
    QByteArray payload;
    QByteArray sign;
    try {
        payload = QJsonDocument(payloadObj).toJson(QJsonDocument::Compact);
        // The signature covers exactly the compact bytes sent as the payload, so the center can
        // check them as received.
        sign = Identity::signByPrivatekey(m_devicePrivkey, payload);
    } catch (const std::exception&) {
        return QStringLiteral("the engine cannot sign the %1").arg(QLatin1String(what));
    }
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("pubkey"), m_devicePubkey},
                                  {QStringLiteral("payload"), Encoding::toBase64(payload)},
                                  {QStringLiteral("sign"), Encoding::toBase64(sign)}})
            .toJson(QJsonDocument::Compact);
    const CenterLink::Reply reply = CenterLink::request(m_base + path, "POST", body, timeoutMs);
    const QJsonObject envelope = QJsonDocument::fromJson(reply.body).object();
    // A transport error is reported as it stands; otherwise both the HTTP status and the envelope
    // code must be 200.
    if (!reply.error.isEmpty())
        return reply.error;
    if (reply.status != 200 || envelope.value(QLatin1String("code")).toInt() != 200)
        return QStringLiteral("the center refused the %1: ").arg(QLatin1String(what)) +
               envelope.value(QLatin1String("msg")).toString();
    return QString();
}

std::optional<QString> CenterNetworkMapSource::renameOwnDevice(const QString& name) {
    // The same signed request the application sends when the engine does not answer: the name
    // sealed under the master key, signed with the device's own key.
    QString sealed;
    try {
        sealed = EncryptedText::encryptToBase64(m_masterKey, name);
    } catch (const std::exception&) {
        return QStringLiteral("the engine cannot sign the rename");
    }
    // The empty text postSigned returns on success becomes an optional that holds an empty string,
    // not none.
    return postSigned(QStringLiteral("/device"),
                      QJsonObject{{QStringLiteral("userkey"), m_userkey}, {QStringLiteral("name"), sealed}},
                      "rename", 10000);
}

QString CenterNetworkMapSource::reportOnline(bool online) {
    // The state is sent as 1 or 0 under "active".
    return postSigned(
        QStringLiteral("/device/state"),
        QJsonObject{{QStringLiteral("userkey"), m_userkey}, {QStringLiteral("active"), online ? 1 : 0}},
        // The tunnel's start and close wait for this report: a center that does not answer delays
        // them by at most two seconds.
        "device state", 2000);
}
