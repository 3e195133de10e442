/*
 * Checks and opens what the console receives: the account a wallet session approved, the "auth"
 * login answer, the sealed devices and services of a network map, and the owner's signature over a
 * requested change, plus the service record and form rules used when publishing. The functions
 * keep no state between calls; a caller first gets a Login from checkAnswer and then passes its
 * userkey and masterKey to the others. Decryption failures become nullopt inside open, so an entry
 * the master key cannot open is skipped instead of stopping the whole read. Errors name the failed
 * part and never include key text.
 */
#include "console_login.h"

#include "signed_message.h"

#include "app/core/keys/encoding.h"
#include "app/core/keys/encrypted_text.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <exception>

namespace ConsoleLogin {
namespace {

// Answers nullopt for a non-string value and for any exception from decryptFromBase64, so a wrong
// key or damaged text only makes that one entry unreadable.
std::optional<QString> open(const QString& masterKey, const QJsonValue& sealed) {
    if (!sealed.isString())
        return std::nullopt;
    try {
        return EncryptedText::decryptFromBase64(masterKey, sealed.toString());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString withoutPrefixLength(const QString& address) {
    const qsizetype slash = address.indexOf(QLatin1Char('/'));
    return slash < 0 ? address : address.left(slash);
}

// A key text is base64 that decodes to exactly 32 bytes; base64 that fails to decode counts as not
// a key rather than throwing.
bool isKeyText(const QString& text) {
    try {
        return Encoding::fromBase64(text, "master key").size() == 32;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// Missing "namespaces", "cosmos" or "accounts" all yield an empty array and so "". The first
// account starting with chainId plus ":" and having text after it wins: with chainId "cosmos:x",
// "cosmos:x:tev1abc" gives "tev1abc", while "cosmos:x:" alone and "cosmos:y:tev1abc" are skipped.
QString sessionAddress(const QJsonObject& session, const QString& chainId) {
    const QJsonArray accounts = session.value(QLatin1String("namespaces"))
                                    .toObject()
                                    .value(QLatin1String("cosmos"))
                                    .toObject()
                                    .value(QLatin1String("accounts"))
                                    .toArray();
    const QString prefix = chainId + QLatin1Char(':');
    for (const QJsonValue& a : accounts) {
        const QString account = a.toString();
        if (account.startsWith(prefix) && account.size() > prefix.size())
            return account.mid(prefix.size());
    }
    return {};
}

// The checks run in a fixed order: every field a string, the signature, the expiry read from the
// payload that verified, the address derived from the user key, the session's account, and last
// the master key. The first failure sets `error` and answers nullopt.
std::optional<Login> checkAnswer(const QJsonValue& answer, const QString& sessionAddr, qint64 nowSeconds,
                                 QString* error) {
    const QJsonObject o = answer.toObject();
    for (const char* key : {"userkey", "masterkey", "payload", "sign", "address"}) {
        if (!o.value(QLatin1String(key)).isString()) {
            *error = QStringLiteral("the login answer has no \"%1\" text").arg(QLatin1String(key));
            return std::nullopt;
        }
    }
    Login login;
    login.userkey = o.value(QLatin1String("userkey")).toString();
    login.address = o.value(QLatin1String("address")).toString();
    QString why;
    const auto payload = SignedMessage::verify(login.userkey, o.value(QLatin1String("payload")).toString(),
                                               o.value(QLatin1String("sign")).toString(), &why);
    if (!payload) {
        *error = QStringLiteral("the login is not signed by its user key: ") + why;
        return std::nullopt;
    }
    const QJsonValue expire = QJsonDocument::fromJson(*payload).object().value(QLatin1String("expireTime"));
    // expireTime must be a JSON number with no fraction: 120 passes, 120.5 and "120" fail; a
    // payload that is not a JSON object has no expireTime and fails here too.
    if (!expire.isDouble() || expire.toDouble() != double(expire.toInteger())) {
        *error = QStringLiteral("the signed login carries no \"expireTime\" in seconds");
        return std::nullopt;
    }
    login.expireTime = expire.toInteger();
    // An expiry equal to nowSeconds already counts as expired.
    if (login.expireTime <= nowSeconds) {
        *error = QStringLiteral("the login has expired");
        return std::nullopt;
    }
    // First the address must be the one derived from the user key, then it must equal the
    // session's account, so a correctly signed login for a different account is still refused.
    if (login.address != SignedMessage::addressOf(login.userkey)) {
        *error = QStringLiteral("the login's address is not its user key's");
        return std::nullopt;
    }
    if (login.address != sessionAddr) {
        *error = QStringLiteral("the login is not for the account the session approved");
        return std::nullopt;
    }
    login.masterKey = o.value(QLatin1String("masterkey")).toString();
    if (!isKeyText(login.masterKey)) {
        *error = QStringLiteral("the login's master key is not a key text");
        return std::nullopt;
    }
    return login;
}

// Each device needs both its sealed name and sealed address to open; a device where either fails
// is dropped without an error. "online" is true only when "active" is the integer 1. An error
// comes only when the map has no devices or none of them opens.
std::optional<QList<Device>> openDevices(const QJsonObject& map, const QString& masterKey, QString* error) {
    const QJsonArray devices = map.value(QLatin1String("devices")).toArray();
    if (devices.isEmpty()) {
        *error = QStringLiteral("the center holds no network of this user");
        return std::nullopt;
    }
    QList<Device> opened;
    for (const QJsonValue& v : devices) {
        const QJsonObject d = v.toObject();
        const auto name = open(masterKey, d.value(QLatin1String("name")));
        const auto ip = open(masterKey, d.value(QLatin1String("ipaddress")));
        if (!name || !ip)
            continue;
        Device device;
        device.pubkey = d.value(QLatin1String("pubkey")).toString();
        device.name = *name;
        device.ipaddress = *ip;
        device.platform = d.value(QLatin1String("platform")).toString();
        device.online = d.value(QLatin1String("active")).toInteger() == 1;
        opened.append(device);
    }
    if (opened.isEmpty()) {
        *error = QStringLiteral("the master key opens none of the network's devices");
        return std::nullopt;
    }
    return opened;
}

QList<Service> openServices(const QJsonObject& map, const QString& masterKey) {
    // Keyed by the sealed address text exactly as the map stores it, since each service's device
    // object carries the same sealed text; with duplicate texts the later device replaces the
    // earlier one, and an unmatched service gets an empty devicePubkey.
    QHash<QString, QString> pubkeyByIp; // sealed address -> device key
    for (const QJsonValue& v : map.value(QLatin1String("devices")).toArray()) {
        const QJsonObject d = v.toObject();
        pubkeyByIp.insert(d.value(QLatin1String("ipaddress")).toString(),
                          d.value(QLatin1String("pubkey")).toString());
    }
    QList<Service> out;
    for (const QJsonValue& v : map.value(QLatin1String("services")).toArray()) {
        const QJsonObject s = v.toObject();
        const QJsonObject d = s.value(QLatin1String("device")).toObject();
        const auto name = open(masterKey, d.value(QLatin1String("name")));
        const auto ip = open(masterKey, d.value(QLatin1String("ipaddress")));
        // Unlike openDevices, a service whose device does not open is dropped with no error, and
        // an empty result is a normal answer.
        if (!name || !ip)
            continue;
        Service service;
        service.id = s.value(QLatin1String("id")).toInteger();
        service.name = s.value(QLatin1String("name")).toString();
        service.protocol = s.value(QLatin1String("protocol")).toString();
        // A missing or non-numeric port reads as 0, which the Service struct treats as no port.
        service.port = s.value(QLatin1String("port")).toInt();
        service.devicePubkey = pubkeyByIp.value(d.value(QLatin1String("ipaddress")).toString());
        service.deviceName = *name;
        service.address = withoutPrefixLength(*ip);
        out.append(service);
    }
    return out;
}

bool checkSignature(const Login& login, const QByteArray& message, const QJsonValue& answer, QString* error) {
    const QJsonValue signature = answer.toObject().value(QLatin1String("signature"));
    if (!signature.isString()) {
        *error = QStringLiteral("the answer carries no \"signature\" text");
        return false;
    }
    QString why;
    // The message is passed base64-encoded, the same text the console sent as "dataB64", so the
    // signature is checked over the exact bytes of the change.
    if (!SignedMessage::verify(login.userkey, Encoding::toBase64(message), signature.toString(), &why)) {
        *error = QStringLiteral("the change is not signed by the network's owner: ") + why;
        return false;
    }
    return true;
}

// The device is found by pubkey; when several match, the last one is used, and an empty
// devicePubkey never matches. The id is one above every id in the map and at least max(minimumId,
// 1): ids 3 and 7 with minimumId 5 give 8, no services with minimumId 0 give 1. The device keeps
// its sealed name and address from the map, with a 1-based position as its id.
std::optional<QJsonObject> serviceRecord(const QJsonObject& map, const QString& devicePubkey,
                                         const QString& deviceAddress, const QString& name,
                                         const QString& protocol, int port, const QString& userkey,
                                         qint64 minimumId, qint64 nowSeconds) {
    const QJsonArray devices = map.value(QLatin1String("devices")).toArray();
    qsizetype index = -1;
    for (qsizetype i = 0; i < devices.size(); ++i) {
        if (devices.at(i).toObject().value(QLatin1String("pubkey")).toString() == devicePubkey)
            index = i;
    }
    if (index < 0 || devicePubkey.isEmpty())
        return std::nullopt;
    const QJsonObject device = devices.at(index).toObject();
    qint64 id = std::max<qint64>(minimumId, 1);
    for (const QJsonValue& s : map.value(QLatin1String("services")).toArray())
        id = std::max(id, s.toObject().value(QLatin1String("id")).toInteger() + 1);
    // "value" holds the clear address without its prefix length, while the nested device keeps the
    // sealed fields; "type" and "protocol" both carry the protocol.
    QJsonObject record{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name.trimmed()},
                       {QStringLiteral("value"), withoutPrefixLength(deviceAddress)},
                       {QStringLiteral("type"), protocol},
                       {QStringLiteral("source"), 0},
                       {QStringLiteral("created"), nowSeconds},
                       {QStringLiteral("userkey"), userkey},
                       {QStringLiteral("state"), 1},
                       {QStringLiteral("protocol"), protocol},
                       {QStringLiteral("acl"), QJsonValue::Null},
                       {QStringLiteral("device"),
                        QJsonObject{{QStringLiteral("id"), qint64(index + 1)},
                                    {QStringLiteral("name"), device.value(QLatin1String("name"))},
                                    {QStringLiteral("ipaddress"), device.value(QLatin1String("ipaddress"))},
                                    {QStringLiteral("domain"), QString()}}}};
    // A port of 0 leaves the key out, so the record has no port at all.
    if (port > 0)
        record.insert(QStringLiteral("port"), port);
    return record;
}

// Answers "" when the form is valid, otherwise the first rule broken. The name's length counts
// QString units after trimming; the protocol must match the whole pattern, so "https" passes and
// "HTTP" does not; port 0 is accepted as no port.
QString checkForm(const QString& name, const QString& protocol, int port) {
    static const QRegularExpression protocolPattern(QStringLiteral("^[a-z0-9+.-]{1,16}$"));
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 64)
        return QStringLiteral("The name must have 1 to 64 characters.");
    if (!protocolPattern.match(protocol).hasMatch())
        return QStringLiteral(
            "The protocol must be 1 to 16 lower-case letters, digits, \"+\", \".\" or \"-\".");
    if (port < 0 || port > 65535)
        return QStringLiteral("The port must lie between 1 and 65535, or be left empty.");
    return {};
}

} // namespace ConsoleLogin
