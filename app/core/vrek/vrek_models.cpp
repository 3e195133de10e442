/*
 * Converts the Vrek record between drive values, JSON objects and the ordered JSON it is stored
 * as, and reads the center's datasource choice and configuration items. fromValues looks keys up
 * through present, which treats null like missing, and its shape checks throw ModelError through
 * fail, naming the offending key. toOrderedJson writes six keys in a fixed order, with null for
 * absent values.
 */
#include "app/core/vrek/vrek_models.h"

#include "app/core/vrek/vrek_keys.h"
#include "korvex/models/json_reader.h"

#include <QJsonArray>
#include <QJsonDocument>

// The first pair with the key decides, and a later duplicate is never looked at. A first value
// that is not a text gives none.
std::optional<QString> vrekValueText(const VrekValues& values, const QString& key) {
    for (const auto& [k, v] : values)
        if (k == key)
            return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
    return std::nullopt;
}

// Keeps the object's iteration order, which for QJsonObject is sorted by key.
VrekValues vrekValuesFromObject(const QJsonObject& object) {
    VrekValues out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out.append({it.key(), it.value()});
    return out;
}

namespace {

// For key "vrek_deny" the message reads: QivVrekData: "vrek_deny" followed by the detail.
[[noreturn]] void fail(const QString& key, const QString& detail) {
    throw ModelError(QStringLiteral("QivVrekData: \"%1\" %2").arg(key, detail));
}

QString typeOf(const QJsonValue& v) {
    return JsonReader::typeName(v);
}

// A value read under `key`, none when it is missing or null.
std::optional<QJsonValue> present(const VrekValues& values, const QString& key) {
    // Only the first pair with the key counts. If that pair is null, a later duplicate is not
    // tried.
    for (const auto& [k, v] : values)
        if (k == key)
            return (v.isNull() || v.isUndefined()) ? std::nullopt : std::optional<QJsonValue>(v);
    return std::nullopt;
}

// Missing or null gives none; a value that is present but not a text throws.
std::optional<QString> text(const VrekValues& values, const QString& key) {
    const auto v = present(values, key);
    if (!v)
        return std::nullopt;
    if (!v->isString())
        fail(key, QStringLiteral("must be a text, got ") + typeOf(*v));
    return v->toString();
}

// One non-text element rejects the whole array.
QStringList textList(const QString& key, const QJsonArray& array) {
    QStringList out;
    for (const QJsonValue& e : array) {
        if (!e.isString())
            fail(key, QStringLiteral("must hold texts only, got ") + typeOf(e));
        out << e.toString();
    }
    return out;
}

// Serves "vrek_deny" stored as the JSON text of an array, such as "[\"a\"]".
QJsonArray parseArrayText(const QString& key, const QString& text) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray())
        fail(key, QStringLiteral("is not the JSON text of an array"));
    return doc.array();
}

// Returns an entry or throws, never none. Callers only reach it with a value that is present.
std::optional<QivVrekDevice> readEntry(const QString& key, const QJsonValue& v) {
    QJsonObject object;
    if (v.isObject()) {
        object = v.toObject();
    } else if (v.isString()) {
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(v.toString().toUtf8(), &err);
        if (err.error != QJsonParseError::NoError || !doc.isObject())
            fail(key, QStringLiteral("is not the JSON text of a device entry"));
        object = doc.object();
    } else {
        fail(key, QStringLiteral("must be a device entry, got ") + typeOf(v));
    }
    auto entry = QivVrekDevice::fromJson(object);
    if (!entry)
        fail(key, QStringLiteral("needs the texts \"pubkey\" and \"passwd\""));
    return entry;
}

// nullopt becomes JSON null rather than an empty list, so absent and empty stay distinct.
OrderedJson optionalList(const std::optional<QStringList>& list) {
    return list ? OrderedJson::fromStringList(*list) : OrderedJson();
}

} // namespace

OrderedJson QivVrekData::toOrderedJson(const QString& devicePublicKey) const {
    OrderedJson j = OrderedJson::object();
    j.insert(VrekKeys::userkey, OrderedJson::fromOptional(userkey));
    j.insert(VrekKeys::dns, optionalList(dns));
    j.insert(VrekKeys::net, OrderedJson::fromOptional(net));
    j.insert(VrekKeys::acl, OrderedJson::fromOptional(acl));
    OrderedJson entry;
    // Without a device, the entry key is still written, holding null.
    if (device) {
        entry = OrderedJson::object();
        entry.insert("pubkey", device->pubkey);
        entry.insert("passwd", device->passwd);
    }
    j.insert(devicePublicKey.isEmpty() ? VrekKeys::device : VrekKeys::genVrekDeviceKey(devicePublicKey),
             entry);
    j.insert(VrekKeys::deny, optionalList(deny));
    return j;
}

QString QivVrekData::toJsonString(const QString& devicePublicKey) const {
    return QString::fromUtf8(toOrderedJson(devicePublicKey).toCompact());
}

QivVrekData QivVrekData::fromValues(const VrekValues& values) {
    QivVrekData d;
    d.userkey = text(values, VrekKeys::userkey);

    // The first key in the values' order that has the device prefix is used; with none, the plain
    // "device" key is read.
    QString entryKey = VrekKeys::device;
    for (const auto& kv : values)
        if (VrekKeys::isDeviceKey(kv.first)) {
            entryKey = kv.first;
            break;
        }
    if (const auto v = present(values, entryKey))
        d.device = readEntry(entryKey, *v);

    if (const auto v = present(values, VrekKeys::dns)) {
        // A single text is kept as a one-element list, the encrypted form that decryptVrekData
        // opens.
        if (v->isString())
            d.dns = QStringList{v->toString()};
        else if (v->isArray())
            d.dns = textList(VrekKeys::dns, v->toArray());
        else
            fail(VrekKeys::dns, QStringLiteral("must be a text or an array of texts, got ") + typeOf(*v));
    }
    d.net = text(values, VrekKeys::net);
    d.acl = text(values, VrekKeys::acl);
    if (const auto v = present(values, VrekKeys::deny)) {
        if (v->isArray())
            d.deny = textList(VrekKeys::deny, v->toArray());
        else if (v->isString())
            d.deny = textList(VrekKeys::deny, parseArrayText(VrekKeys::deny, v->toString()));
        else
            fail(VrekKeys::deny, QStringLiteral("must be an array of texts, got ") + typeOf(*v));
    }
    return d;
}

QivVrekData QivVrekData::fromJsonString(const QString& text) {
    // parseJsonObject rejects text that is not one JSON object.
    return fromJson(parseJsonObject(text.toUtf8(), QStringLiteral("QivVrekData")));
}

VrekDatasource VrekDatasource::fromJson(const QJsonObject& json) {
    const JsonReader r(json, "VrekDatasource");
    VrekDatasource d;
    // "id" may be missing, which leaves it none.
    d.id = r.optionalInt("id");
    d.datasource = r.requiredInt("datasource");
    return d;
}

OrderedJson VrekDatasource::toOrderedJson() const {
    OrderedJson j = OrderedJson::object();
    j.insert("id", id ? OrderedJson(*id) : OrderedJson());
    j.insert("datasource", datasource);
    return j;
}

std::optional<QString> VrekConfig::item(const QString& key) const {
    for (const KeyValue& kv : items)
        if (kv.key == key)
            return kv.value;
    return std::nullopt;
}

bool VrekConfig::isDnsEnable() const {
    // Only the exact text "1" counts. A missing item compares unequal to "1" and gives false.
    return item(QStringLiteral("is_enable_dns")) == QStringLiteral("1");
}

bool VrekConfig::isMagicDnsEnable() const {
    return item(QStringLiteral("magic_dns")) == QStringLiteral("1");
}

QString VrekConfig::magicDnsDomains() const {
    QString d = item(QStringLiteral("magic_dns_domains")).value_or(QString());
    // Only one leading dot is removed: ".a.b" gives "a.b", and "..a" gives ".a".
    if (d.startsWith(QLatin1Char('.')))
        d.remove(0, 1);
    return d;
}

VrekConfig VrekConfig::fromJson(const QJsonObject& json) {
    const JsonReader r(json, "VrekConfig");
    VrekConfig c;
    c.items = KeyValue::listFromJson(r.requiredArray("items"));
    return c;
}

OrderedJson VrekConfig::toOrderedJson() const {
    OrderedJson list = OrderedJson::array();
    for (const KeyValue& kv : items)
        list.append(kv.toOrderedJson());
    OrderedJson j = OrderedJson::object();
    j.insert("items", list);
    return j;
}
