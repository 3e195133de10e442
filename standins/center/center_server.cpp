#include "center_server.h"

#include "json_file.h"
#include "signed_message.h"

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QRegularExpression>

#include <limits>

namespace {

constexpr qsizetype kMaxKeyLength = 256;
constexpr qsizetype kMaxValueLength = 64 * 1024;
constexpr qsizetype kMaxNameLength = 128;
constexpr const char* kDataNamePrefix = "vrekdata";

using StandinHttp::refusal;
using StandinHttp::success;

// True only for a number without a fractional part: 2.0 passes, while 2.5 differs from its integer
// reading and fails.
bool isInteger(const QJsonValue& v) {
    return v.isDouble() && v.toDouble() == static_cast<double>(v.toInteger());
}

StandinAnswer badRequest(const QString& msg) {
    return StandinHttp::answer(400, 400, msg);
}

// A signed request {"<keyField>", "payload", "sign"}: the payload object once the signature holds.
std::optional<QJsonObject> signedPayload(const QJsonObject& body, const char* keyField,
                                         StandinAnswer* refused, QString* key = nullptr) {
    // The field named by `keyField` holds the public key the signature is checked against. The
    // outcomes are a 400 for a wrong shape, a 401 for a failed signature, and a 400 when the
    // verified bytes are not a JSON object. `key` is written only on success.
    const QJsonValue k = body.value(QLatin1String(keyField));
    const QJsonValue payload = body.value(QLatin1String("payload"));
    const QJsonValue sign = body.value(QLatin1String("sign"));
    if (!k.isString() || !payload.isString() || !sign.isString()) {
        *refused = badRequest(
            QStringLiteral("\"%1\", \"payload\" and \"sign\" must be texts").arg(QLatin1String(keyField)));
        return std::nullopt;
    }
    QString error;
    const auto bytes = SignedMessage::verify(k.toString(), payload.toString(), sign.toString(), &error);
    if (!bytes) {
        *refused = refusal(401, error);
        return std::nullopt;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
    if (!doc.isObject()) {
        *refused = refusal(400, QStringLiteral("the signed payload is not a JSON object"));
        return std::nullopt;
    }
    if (key)
        *key = k.toString();
    return doc.object();
}

// Reads an unsigned "userkey" and accepts it only when SignedMessage::isPublicKeyHex does;
// anything else yields a 400.
std::optional<QString> userkeyOf(const QJsonObject& body, StandinAnswer* refused) {
    const QJsonValue k = body.value(QLatin1String("userkey"));
    if (!k.isString()) {
        *refused = badRequest(QStringLiteral("\"userkey\" must be a text"));
        return std::nullopt;
    }
    if (!SignedMessage::isPublicKeyHex(k.toString())) {
        *refused = refusal(400, QStringLiteral("\"userkey\" is not a compressed public key in hex"));
        return std::nullopt;
    }
    return k.toString();
}

bool isValidName(const QString& name) {
    // A name is 1 to 128 characters, starts with a lowercase letter or digit, and then allows '.',
    // '_' and '-'. "my.name-1" passes; "-x" and "My" fail.
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9][a-z0-9._-]*$"));
    return !name.isEmpty() && name.size() <= kMaxNameLength && pattern.match(name).hasMatch();
}

bool isPlatform(const QString& p) {
    // A platform is 1 to 16 lowercase letters, digits or underscores: "linux" passes, "Linux" and
    // "" fail.
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9_]{1,16}$"));
    return pattern.match(p).hasMatch();
}

// Linear scan that returns the first record whose "pubkey" matches, or -1 when there is none.
qsizetype indexOfDevice(const QJsonArray& devices, const QString& pubkey) {
    for (qsizetype i = 0; i < devices.size(); ++i) {
        if (devices.at(i).toObject().value(QLatin1String("pubkey")).toString() == pubkey)
            return i;
    }
    return -1;
}

} // namespace

QJsonObject CenterServer::User::toJson() const {
    return QJsonObject{
        {QStringLiteral("values"), values},         {QStringLiteral("config"), config},
        {QStringLiteral("datasource"), datasource}, {QStringLiteral("datasource_id"), datasourceId},
        {QStringLiteral("devices"), devices},       {QStringLiteral("hosts"), hosts},
        {QStringLiteral("services"), services}};
}

// Missing fields fall back to defaults. A missing "datasource" becomes kDataSourceQiv, and a
// missing "datasource_id" becomes 0, which the next commit() replaces with a fresh id.
CenterServer::User CenterServer::User::fromJson(const QJsonObject& o) {
    User u;
    u.values = o.value(QLatin1String("values")).toObject();
    u.config = o.value(QLatin1String("config")).toArray();
    u.datasource = o.value(QLatin1String("datasource")).toInt(kDataSourceQiv);
    u.datasourceId = o.value(QLatin1String("datasource_id")).toInteger();
    u.devices = o.value(QLatin1String("devices")).toArray();
    u.hosts = o.value(QLatin1String("hosts")).toArray();
    u.services = o.value(QLatin1String("services")).toArray();
    return u;
}

CenterServer::CenterServer(Settings settings) : m_settings(std::move(settings)) {}

qint64 CenterServer::now() const {
    // Settings.clock lets tests fix the time; every online expiry and map validity is measured in
    // these milliseconds.
    return m_settings.clock ? m_settings.clock() : QDateTime::currentMSecsSinceEpoch();
}

QString CenterServer::userPath(const QString& userkey) const {
    return QDir(m_settings.dataDir).filePath(QStringLiteral("users/") + userkey + QStringLiteral(".json"));
}

// Everything in memory is cleared first, including online reports, so a reload starts with every
// device shown offline until it reports again.
bool CenterServer::load(QString* error) {
    m_users.clear();
    m_mapAnswers.clear();
    m_onlineUntil.clear();
    m_deviceOwner.clear();
    m_qivs = {};
    // Without a data folder there is nothing to read, and the center starts empty.
    if (m_settings.dataDir.isEmpty())
        return true;
    const QDir users(QDir(m_settings.dataDir).filePath(QStringLiteral("users")));
    for (const QString& file : users.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        // chopped(5) strips ".json". Files whose remaining name is not a public key in hex are
        // skipped rather than refused.
        const QString userkey = file.chopped(5);
        if (!SignedMessage::isPublicKeyHex(userkey))
            continue;
        const auto o = JsonFile::read(users.filePath(file), error);
        if (!o)
            return false;
        const User u = User::fromJson(*o);
        for (const QJsonValue& d : u.devices)
            m_deviceOwner.insert(d.toObject().value(QLatin1String("pubkey")).toString(), userkey);
        // Keeps the next id above every stored one: users holding ids 4 and 7 leave it at 8.
        m_nextDataSourceId = std::max(m_nextDataSourceId, u.datasourceId + 1);
        m_users.insert(userkey, u);
    }
    // A qivs.json that JsonFile::read cannot supply makes the whole load fail, just as an
    // unreadable user file does.
    const auto qivs = JsonFile::read(QDir(m_settings.dataDir).filePath(QStringLiteral("qivs.json")), error);
    if (!qivs)
        return false;
    m_qivs = qivs->value(QLatin1String("qivs")).toArray();
    return true;
}

// Works on a copy so that a failed write leaves m_users untouched.
bool CenterServer::commit(const QString& userkey, const User& user) {
    User stored = user;
    // Id 0 marks a user without a data-source id yet; the first commit allocates the next one.
    if (stored.datasourceId == 0)
        stored.datasourceId = m_nextDataSourceId++;
    if (!m_settings.dataDir.isEmpty()) {
        QString error;
        if (!JsonFile::write(userPath(userkey), stored.toJson(), &error))
            return false;
    }
    m_users.insert(userkey, stored);
    // The cached map answer belongs to the old state, so the next netmap request rebuilds it.
    m_mapAnswers.remove(userkey);
    return true;
}

// Same order as commit(): the file is written first, and m_qivs changes only when the write
// succeeds.
bool CenterServer::commitQivs(const QJsonArray& qivs) {
    if (!m_settings.dataDir.isEmpty()) {
        QString error;
        if (!JsonFile::write(QDir(m_settings.dataDir).filePath(QStringLiteral("qivs.json")),
                             QJsonObject{{QStringLiteral("qivs"), qivs}}, &error))
            return false;
    }
    m_qivs = qivs;
    return true;
}

StandinAnswer CenterServer::handle(const StandinRequest& request) {
    const QString path = QString::fromUtf8(request.path);
    if (!path.startsWith(QLatin1String("/vrek/")))
        return StandinHttp::answer(404, 404, QStringLiteral("not found"));
    // mid(6) drops "/vrek/". "/vrek/chain/get" gives ["chain","get"] and the route "chain/get".
    // "/vrek/device" gives ["device"], whose route is "device/" because value(1) of a missing part
    // is empty.
    const QStringList parts = path.mid(6).split(QLatin1Char('/'));
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";

    // Routes: (method, path) -> handler. A known path with another method is 405.
    const QString route = parts.value(0) + QLatin1Char('/') + parts.value(1);
    enum class Kind { Post, Get, None } kind = Kind::None;
    // The part count is checked too, so "/vrek/chain/get/x" or a trailing slash such as
    // "/vrek/config/" falls through to 404.
    if ((route == QLatin1String("chain/keys") || route == QLatin1String("chain/get") ||
         route == QLatin1String("chain/update") || route == QLatin1String("qiv/register") ||
         route == QLatin1String("device/register") || route == QLatin1String("device/state")) &&
        parts.size() == 2)
        kind = Kind::Post;
    else if (parts.size() == 1 && parts.at(0) == QLatin1String("device"))
        kind = Kind::Post;
    else if ((parts.size() == 1 && parts.at(0) == QLatin1String("config")) ||
             (parts.size() == 2 && parts.at(0) == QLatin1String("datasource")) ||
             (parts.size() == 3 && parts.at(0) == QLatin1String("netmap")))
        kind = Kind::Get;
    if (kind == Kind::None)
        return StandinHttp::answer(404, 404, QStringLiteral("not found"));
    // Path recognition comes before the method check, so an unknown path is 404 whichever method
    // is used.
    if ((kind == Kind::Post && !post) || (kind == Kind::Get && !get))
        return StandinHttp::answer(405, 405, QStringLiteral("method not allowed"));

    // GET routes read no body: the user and device keys come from the path, or from a header for
    // config.
    if (kind == Kind::Get) {
        if (parts.at(0) == QLatin1String("config"))
            return config(request);
        if (parts.at(0) == QLatin1String("datasource"))
            return dataSource(parts.at(1));
        return netmap(parts.at(1), parts.at(2));
    }
    QString error;
    const auto body = StandinHttp::objectBody(request, &error);
    if (!body)
        return badRequest(error);
    if (route == QLatin1String("chain/keys"))
        return chainKeys(*body);
    if (route == QLatin1String("chain/get"))
        return chainGet(*body);
    if (route == QLatin1String("chain/update"))
        return chainUpdate(*body);
    if (route == QLatin1String("qiv/register"))
        return qivRegister(*body);
    if (route == QLatin1String("device/register"))
        return registerDevice(*body);
    if (route == QLatin1String("device/state"))
        return deviceState(*body);
    // Only the one-part "device" POST route is left here, and it renames the device.
    return renameDevice(*body);
}

StandinAnswer CenterServer::chainKeys(const QJsonObject& body) {
    StandinAnswer refused;
    const auto userkey = userkeyOf(body, &refused);
    if (!userkey)
        return refused;
    // An unknown user reads as a default User, so the answer is an empty list rather than a
    // refusal.
    return success(QJsonArray::fromStringList(m_users.value(*userkey).values.keys()));
}

StandinAnswer CenterServer::chainGet(const QJsonObject& body) {
    StandinAnswer refused;
    const auto userkey = userkeyOf(body, &refused);
    if (!userkey)
        return refused;
    // Requested keys the user lacks are left out of the answer. A single non-text entry refuses
    // the whole request.
    const QJsonValue keys = body.value(QLatin1String("keys"));
    if (!keys.isArray())
        return badRequest(QStringLiteral("\"keys\" must be a list of texts"));
    const QJsonObject values = m_users.value(*userkey).values;
    QJsonObject data;
    for (const QJsonValue& k : keys.toArray()) {
        if (!k.isString())
            return badRequest(QStringLiteral("\"keys\" must be a list of texts"));
        const auto it = values.constFind(k.toString());
        if (it != values.constEnd())
            data.insert(k.toString(), *it);
    }
    return success(data);
}

StandinAnswer CenterServer::chainUpdate(const QJsonObject& body) {
    StandinAnswer refused;
    QString userkey;
    const auto message = signedPayload(body, "userkey", &refused, &userkey);
    if (!message)
        return refused;
    const QJsonValue values = message->value(QLatin1String("values"));
    if (!values.isArray())
        return refusal(400, QStringLiteral("the message must carry \"values\" as a list of pairs"));
    // Every pair is checked before commit() and edits only this copy, so one bad pair refuses the
    // whole batch with nothing stored.
    User user = userCopy(userkey);
    for (const QJsonValue& pair : values.toArray()) {
        const QJsonArray kv = pair.toArray();
        if (!pair.isArray() || kv.size() != 2 || !kv.at(0).isString() || !kv.at(1).isString())
            return refusal(400, QStringLiteral("each value must be a [key, value] pair of texts"));
        const QString key = kv.at(0).toString();
        // Keys must be 1 to 256 characters and values at most 65536 characters. An empty value is
        // allowed. A later pair with the same key overwrites an earlier one.
        if (key.isEmpty() || key.size() > kMaxKeyLength || kv.at(1).toString().size() > kMaxValueLength)
            return refusal(400, QStringLiteral("a key or value is empty or too long"));
        user.values.insert(key, kv.at(1));
    }
    if (!commit(userkey, user))
        return refusal(500, QStringLiteral("the values cannot be stored"));
    return success(QJsonObject());
}

StandinAnswer CenterServer::config(const StandinRequest& request) {
    // The header must be present, but it may be empty. An empty or unknown key finds no user and
    // so gets the common configuration.
    const auto header = request.header("userkey");
    if (!header)
        return refusal(400, QStringLiteral("the header \"userkey\" is missing"));
    const QString userkey = QString::fromUtf8(*header);
    if (!userkey.isEmpty() && !SignedMessage::isPublicKeyHex(userkey))
        return refusal(400, QStringLiteral("\"userkey\" is not a compressed public key in hex"));
    const QJsonArray own = m_users.value(userkey).config;
    // A user whose own item list is empty also falls back to Settings.commonConfig.
    return success(own.isEmpty() ? m_settings.commonConfig : own);
}

StandinAnswer CenterServer::dataSource(const QString& userkey) {
    if (!SignedMessage::isPublicKeyHex(userkey))
        return refusal(400, QStringLiteral("\"userkey\" is not a compressed public key in hex"));
    const auto it = m_users.constFind(userkey);
    // An unknown user gets only the default data source, with no "id" field.
    if (it == m_users.constEnd())
        return success(QJsonObject{{QStringLiteral("datasource"), kDataSourceQiv}});
    return success(QJsonObject{{QStringLiteral("id"), it->datasourceId},
                               {QStringLiteral("datasource"), it->datasource}});
}

StandinAnswer CenterServer::netmap(const QString& userkey, const QString& devicePubkey) {
    if (!SignedMessage::isPublicKeyHex(userkey) || !SignedMessage::isPublicKeyHex(devicePubkey))
        return refusal(400, QStringLiteral("the user key and the device key must be public keys in hex"));
    // A device that is not registered yet (a first registration allocating its address) gets the
    // user's map as well: it only carries encrypted names and addresses. The answer is kept until the
    // user's state changes or a device's online state runs out (a large network's map is read by
    // every engine request).
    const qint64 t = now();
    // The cache is keyed by user only, so every device of a user shares one answer.
    auto it = m_mapAnswers.find(userkey);
    if (it == m_mapAnswers.end() || t >= it->validUntil) {
        const User user = m_users.value(userkey);
        MapAnswer a;
        // Starts at the largest value and shrinks to the earliest expiry among online devices.
        // Devices online until 5000 and 8000 ms, read at 1000 ms, give 5000, and at that time the
        // map is rebuilt with the first device shown inactive. With no device online, the answer
        // stays until commit() or deviceState() removes it.
        a.validUntil = std::numeric_limits<qint64>::max();
        const QJsonArray devices = shownDevices(user.devices, t, &a.validUntil);
        a.body = success(QJsonObject{{QStringLiteral("userkey"), userkey},
                                     {QStringLiteral("hosts"), user.hosts},
                                     {QStringLiteral("services"), user.services},
                                     {QStringLiteral("derp"), m_settings.derp},
                                     {QStringLiteral("devices"), devices}})
                     .body;
        it = m_mapAnswers.insert(userkey, a);
    }
    // Only the cached body is stored, so the answer is rebuilt with status 200.
    return StandinAnswer{200, it->body};
}

QJsonArray CenterServer::shownDevices(const QJsonArray& devices, qint64 t, qint64* validUntil) const {
    QJsonArray shown;
    for (const QJsonValue& d : devices) {
        QJsonObject device = d.toObject();
        const qint64 until = m_onlineUntil.value(device.value(QLatin1String("pubkey")).toString(), 0);
        // Both conditions must hold: the stored record says 1 and an unexpired report exists. The
        // stored record itself is left as it is; only the shown copy is overwritten.
        const bool online = device.value(QLatin1String("active")).toInteger() == 1 && until > t;
        if (online)
            *validUntil = std::min(*validUntil, until);
        device.insert(QStringLiteral("active"), online ? 1 : 0);
        shown.append(device);
    }
    return shown;
}

StandinAnswer CenterServer::qivRegister(const QJsonObject& body) {
    StandinAnswer refused;
    QString userkey;
    const auto message = signedPayload(body, "userkey", &refused, &userkey);
    if (!message)
        return refused;
    const QJsonValue qiv = message->value(QLatin1String("qiv"));
    const QJsonValue address = message->value(QLatin1String("address"));
    if (!qiv.isString() || !address.isString())
        return refusal(400, QStringLiteral("the message must carry \"qiv\" and \"address\" texts"));
    const QString name = qiv.toString();
    if (!isValidName(name))
        return refusal(400, QStringLiteral("the name is not a valid Qiv name"));
    // The claimed address must be the one SignedMessage derives from the signing key, so nobody
    // registers for another address.
    if (address.toString() != SignedMessage::addressOf(userkey))
        return refusal(403, QStringLiteral("the address does not belong to the signing key"));
    // A data name is "vrekdata" + its owner's address: only that owner registers it.
    if (name.startsWith(QLatin1String(kDataNamePrefix)) &&
        name != QLatin1String(kDataNamePrefix) + address.toString())
        return refusal(403, QStringLiteral("a data name is registered only by the owner of its address"));
    const QJsonObject answer{{QStringLiteral("qiv"), name}, {QStringLiteral("address"), address}};
    // Registering a name again by its owner succeeds without calling the chain, so retries are
    // harmless.
    for (const QJsonValue& r : std::as_const(m_qivs)) {
        const QJsonObject record = r.toObject();
        if (record.value(QLatin1String("qiv")).toString() != name)
            continue;
        if (record.value(QLatin1String("owner")).toString() != address.toString())
            return refusal(409, QStringLiteral("the name is registered to another owner"));
        return success(answer);
    }
    if (!m_registry)
        return refusal(503, QStringLiteral("the chain registry is not connected"));
    // The node is the SHA-256 of the name, in hex, as handed to the registry.
    const QString node = SignedMessage::sha256Hex(name);
    // The chain is written before the local file; a local store failure after an accepted chain
    // write still answers 500.
    const QString chainError = m_registry->registerName(name, node, address.toString());
    if (!chainError.isEmpty())
        return refusal(502, QStringLiteral("the chain registry refused the name: ") + chainError);
    QJsonArray qivs = m_qivs;
    // Ids count from 1 in order of registration: the third name gets "id" "3" and "token_id" 3.
    const qint64 id = qivs.size() + 1;
    qivs.append(QJsonObject{
        {QStringLiteral("id"), QString::number(id)},
        {QStringLiteral("qiv"), name},
        {QStringLiteral("owner"), address},
        {QStringLiteral("created_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {QStringLiteral("token_id"), id},
        {QStringLiteral("node"), node}});
    if (!commitQivs(qivs))
        return refusal(500, QStringLiteral("the registration cannot be stored"));
    return success(answer);
}

// Returns the owner's records oldest first, with "node" removed from each returned copy.
QJsonArray CenterServer::qivsOwnedBy(const QString& address) const {
    QJsonArray result;
    for (const QJsonValue& r : m_qivs) {
        QJsonObject record = r.toObject();
        if (record.value(QLatin1String("owner")).toString() != address)
            continue;
        record.remove(QStringLiteral("node"));
        result.append(record);
    }
    return result;
}

StandinAnswer CenterServer::changeOwnDevice(const QJsonObject& body, const DeviceCheck& check,
                                            const DeviceEdit& edit) {
    // {"pubkey", "payload": {"userkey", ...}, "sign"}, signed with the device's own key.
    StandinAnswer refused;
    QString pubkey;
    const auto message = signedPayload(body, "pubkey", &refused, &pubkey);
    if (!message)
        return refused;
    // This "userkey" is whom the device claims to belong to; it counts only if it matches the
    // owner recorded when the device registered.
    const QJsonValue userkey = message->value(QLatin1String("userkey"));
    if (!userkey.isString())
        return refusal(400, QStringLiteral("the message must carry \"userkey\""));
    // The payload check runs before the ownership lookup, so a malformed payload is a 400 even for
    // an unknown device.
    const QString invalid = check(*message);
    if (!invalid.isEmpty())
        return refusal(400, invalid);
    // An unknown device and a device of another user both give 404.
    if (m_deviceOwner.value(pubkey) != userkey.toString())
        return refusal(404, QStringLiteral("the device is not registered for this user"));
    User user = userCopy(userkey.toString());
    // m_deviceOwner is filled only from stored or committed device records, so a matching owner
    // implies the record is present in this user's list.
    const qsizetype i = indexOfDevice(user.devices, pubkey);
    const QJsonObject before = user.devices.at(i).toObject();
    QJsonObject device = before;
    edit(*message, device);
    // An edit that changes nothing is not committed, which keeps the cached map answer.
    if (device != before) {
        user.devices.replace(i, device);
        if (!commit(userkey.toString(), user))
            return refusal(500, QStringLiteral("the device cannot be stored"));
    }
    // The answer's data is the device record after the edit.
    return success(device);
}

StandinAnswer CenterServer::renameDevice(const QJsonObject& body) {
    // The name comes sealed under the master key, which the center never sees.
    return changeOwnDevice(
        body,
        [](const QJsonObject& m) {
            const QJsonValue name = m.value(QLatin1String("name"));
            // The sealed name is opaque here; only its presence and its length (at most 65536
            // characters) are checked.
            return name.isString() && !name.toString().isEmpty() && name.toString().size() <= kMaxValueLength
                       ? QString()
                       : QStringLiteral("the message must carry a non-empty \"name\"");
        },
        [](const QJsonObject& m, QJsonObject& device) {
            device.insert(QStringLiteral("name"), m.value(QLatin1String("name")));
        });
}

StandinAnswer CenterServer::deviceState(const QJsonObject& body) {
    // The device's engine reports its tunnel up (1), again while it stays up, or down (0); the other
    // devices read it as "active" until the report runs out.
    QString pubkey;
    // Both are set by the edit callback, which runs only after every check in changeOwnDevice has
    // passed.
    qint64 reported = 0;
    StandinAnswer answer = changeOwnDevice(
        body,
        [](const QJsonObject& m) {
            const QJsonValue active = m.value(QLatin1String("active"));
            return isInteger(active) && (active.toInteger() == 0 || active.toInteger() == 1)
                       ? QString()
                       : QStringLiteral("the message must carry \"active\" 0 or 1");
        },
        [&](const QJsonObject& m, QJsonObject& device) {
            reported = m.value(QLatin1String("active")).toInteger();
            device.insert(QStringLiteral("active"), reported);
            pubkey = device.value(QLatin1String("pubkey")).toString();
        });
    // An empty pubkey means the request was refused before the edit ran. A 500 from a failed
    // commit is caught by reading the envelope's code.
    if (pubkey.isEmpty() ||
        QJsonDocument::fromJson(answer.body).object().value(QLatin1String("code")).toInt() != 200)
        return answer;
    // A report of 1 keeps the device online for onlineSeconds from now: with 90 that is now +
    // 90000 ms. A repeated report only extends that time.
    if (reported == 1)
        m_onlineUntil.insert(pubkey, now() + qint64(m_settings.onlineSeconds) * 1000);
    else
        m_onlineUntil.remove(pubkey);
    // The cache is dropped even when the stored record did not change, because the shown online
    // state has.
    m_mapAnswers.remove(m_deviceOwner.value(pubkey));
    return answer;
}

StandinAnswer CenterServer::registerDevice(const QJsonObject& body) {
    // {"pubkey", "platform", "user_signed": UserSigned, "sign": the device key's signature over
    // the user's payload bytes}: the user allows the device, the device proves it holds its key.
    const QJsonValue pubkey = body.value(QLatin1String("pubkey"));
    const QJsonValue platform = body.value(QLatin1String("platform"));
    const QJsonValue deviceSign = body.value(QLatin1String("sign"));
    // Both signatures cover the same user_payload text: the user's key allows the device, and the
    // device's key proves it holds that key.
    const QJsonObject signedObj = body.value(QLatin1String("user_signed")).toObject();
    if (!pubkey.isString() || !platform.isString() || !deviceSign.isString() ||
        !body.value(QLatin1String("user_signed")).isObject())
        return badRequest(
            QStringLiteral("\"pubkey\", \"platform\", \"sign\" and \"user_signed\" are required"));
    if (!isPlatform(platform.toString()))
        return refusal(400, QStringLiteral("\"platform\" is not a system name"));
    const QJsonValue userkey = signedObj.value(QLatin1String("userkey"));
    const QJsonValue userSign = signedObj.value(QLatin1String("user_sign"));
    const QJsonValue userPayload = signedObj.value(QLatin1String("user_payload"));
    if (!userkey.isString() || !userSign.isString() || !userPayload.isString())
        return badRequest(QStringLiteral("\"user_signed\" needs userkey, user_sign and user_payload texts"));
    QString error;
    const auto payloadBytes =
        SignedMessage::verify(userkey.toString(), userPayload.toString(), userSign.toString(), &error);
    if (!payloadBytes)
        return refusal(401, QStringLiteral("user signature: ") + error);
    if (!SignedMessage::verify(pubkey.toString(), userPayload.toString(), deviceSign.toString(), &error))
        return refusal(401, QStringLiteral("device signature: ") + error);

    // A payload that is not a JSON object reads as an empty object and is refused by the field
    // checks below.
    const QJsonObject payload = QJsonDocument::fromJson(*payloadBytes).object();
    const QJsonValue name = payload.value(QLatin1String("name"));
    const QJsonValue ip = payload.value(QLatin1String("ipaddress"));
    const QJsonValue lifetime = payload.value(QLatin1String("lifetime"));
    const QJsonValue address = payload.value(QLatin1String("address"));
    if (!name.isString() || !ip.isString() || ip.toString().isEmpty() || !isInteger(lifetime) ||
        !address.isString())
        return refusal(400, QStringLiteral("the device payload needs name, lifetime, ipaddress and address"));
    // The payload must name the address derived from the user's key, the same rule as for Qiv
    // registration.
    if (address.toString() != SignedMessage::addressOf(userkey.toString()))
        return refusal(403, QStringLiteral("the payload's address does not belong to the signing key"));

    const QString user = userkey.toString();
    const QString device = pubkey.toString();
    const QString owner = m_deviceOwner.value(device);
    // A device already held by another user is refused; the same user registering it again
    // replaces its record.
    if (!owner.isEmpty() && owner != user)
        return refusal(409, QStringLiteral("the device is registered to another user"));
    User state = userCopy(user);
    // Addresses travel sealed under the user's master key, which the center never sees: what it can
    // compare is the sealed text, so one signed allocation serves one device only.
    for (const QJsonValue& d : std::as_const(state.devices)) {
        const QJsonObject o = d.toObject();
        if (o.value(QLatin1String("pubkey")).toString() != device &&
            o.value(QLatin1String("ipaddress")).toString() == ip.toString())
            return refusal(409, QStringLiteral("the address is already taken by another device"));
    }
    const qsizetype existing = indexOfDevice(state.devices, device);
    // A re-registration keeps the original "created" seconds; a new device takes the current time.
    const qint64 created =
        existing >= 0 ? state.devices.at(existing).toObject().value(QLatin1String("created")).toInteger()
                      : QDateTime::currentSecsSinceEpoch();
    const QJsonObject record{{QStringLiteral("name"), name},
                             {QStringLiteral("ipaddress"), ip},
                             {QStringLiteral("platform"), platform},
                             {QStringLiteral("pubkey"), device},
                             {QStringLiteral("lifetime"), lifetime.toInteger()},
                             {QStringLiteral("tags"), QString()},
                             {QStringLiteral("network_name"), QString()},
                             {QStringLiteral("active"), 0},
                             {QStringLiteral("state"), 0},
                             {QStringLiteral("exit_node"), 0},
                             {QStringLiteral("exit_ip"), QString()},
                             {QStringLiteral("disabled"), false},
                             {QStringLiteral("subnet_routes"), QJsonArray()},
                             {QStringLiteral("created"), created}};
    // Every registration resets "active" to 0 and, after the commit, drops any online report, so
    // the device shows offline until it reports again.
    if (existing >= 0)
        state.devices.replace(existing, record);
    else
        state.devices.append(record);
    if (!commit(user, state))
        return refusal(500, QStringLiteral("the device cannot be stored"));
    // The ownership index changes only after the commit has succeeded.
    m_deviceOwner.insert(device, user);
    m_onlineUntil.remove(device);
    return success(record);
}

// The console setters create a user that does not exist yet from a default record, then commit
// like any request.
bool CenterServer::setConfig(const QString& userkey, const QJsonArray& items) {
    User user = userCopy(userkey);
    user.config = items;
    return commit(userkey, user);
}

bool CenterServer::setDataSource(const QString& userkey, int datasource) {
    User user = userCopy(userkey);
    user.datasource = datasource;
    return commit(userkey, user);
}

bool CenterServer::setHostsAndServices(const QString& userkey, const QJsonArray& hosts,
                                       const QJsonArray& services) {
    User user = userCopy(userkey);
    user.hosts = hosts;
    user.services = services;
    return commit(userkey, user);
}

bool CenterServer::putDevices(const QString& userkey, const QJsonArray& devices) {
    User user = userCopy(userkey);
    // Devices are appended without any duplicate or signature check.
    for (const QJsonValue& d : devices)
        user.devices.append(d);
    if (!commit(userkey, user))
        return false;
    // The ownership and online entries are written only after a successful commit; devices given
    // "active" 1 show online for onlineSeconds from now.
    const qint64 until = now() + qint64(m_settings.onlineSeconds) * 1000;
    for (const QJsonValue& d : devices) {
        const QString pubkey = d.toObject().value(QLatin1String("pubkey")).toString();
        m_deviceOwner.insert(pubkey, userkey);
        if (d.toObject().value(QLatin1String("active")).toInteger() == 1)
            m_onlineUntil.insert(pubkey, until);
    }
    return true;
}
