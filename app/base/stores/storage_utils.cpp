/*
 * Typed getters and setters over `Platform::preferences()` for the device identifier, engine port,
 * guide and test flags, proxy switches, theme, device records and service lists. Scalar reads fall
 * back to fixed defaults when a key is absent. Device and service records are stored as JSON text
 * and parsed back through the model types. Parse errors are not caught here and reach the caller.
 * `dropDamaged` removes a key and logs the reason.
 */
#include "app/base/stores/storage_utils.h"

#include "app/base/platform/platform.h"
#include "app/base/utils/file_logger.h"

#include "korvex/models/json_reader.h"
#include "korvex/models/ordered_json.h"

#include <QJsonDocument>
#include <QUuid>

QString StorageUtils::getUUID(bool isForceNew) {
    auto& prefs = Platform::preferences();
    // An absent key and an empty stored string both count as no identifier.
    const QString stored = prefs.getString(StorageKeys::uuid).value_or(QString());
    // With `isForceNew`, a fresh identifier replaces the stored one. That changes the auth key
    // which `logout` later reads from the same preference.
    if (!isForceNew && !stored.isEmpty())
        return stored;
    // Lowercase hexadecimal groups joined by hyphens, without braces.
    const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces);
    prefs.setString(StorageKeys::uuid, fresh);
    return fresh;
}

int StorageUtils::getLocalHttpPort() {
    // Gives 0 when no port was saved; `logout` then passes 0 to the tunnel stop.
    return Platform::preferences().getInt(StorageKeys::localHttpPort).value_or(0);
}

void StorageUtils::saveLocalHttpPort(int port) {
    Platform::preferences().setInt(StorageKeys::localHttpPort, port);
}

bool StorageUtils::removeLocalHttpPort() {
    return Platform::preferences().remove(StorageKeys::localHttpPort);
}

bool StorageUtils::getFirstGuide() {
    // Defaults to true, so the guide shows until `setFirstGuide` stores false. No setter here
    // turns it back on.
    return Platform::preferences().getBool(StorageKeys::firstGuide).value_or(true);
}

void StorageUtils::setFirstGuide() {
    Platform::preferences().setBool(StorageKeys::firstGuide, false);
}

bool StorageUtils::getInterimTest() {
    return Platform::preferences().getBool(StorageKeys::interimTest).value_or(false);
}

void StorageUtils::setInterimTest() {
    Platform::preferences().setBool(StorageKeys::interimTest, true);
}

bool StorageUtils::getVpnProxy() {
    // VPN proxy mode defaults on, while the HTTP and SOCKS switches default off.
    return Platform::preferences().getBool(StorageKeys::isVpnProxy).value_or(true);
}

bool StorageUtils::getHttpProxy() {
    return Platform::preferences().getBool(StorageKeys::isHttpProxy).value_or(false);
}

bool StorageUtils::getSockProxy() {
    return Platform::preferences().getBool(StorageKeys::isSockProxy).value_or(false);
}

void StorageUtils::setVpnProxy(bool on) {
    Platform::preferences().setBool(StorageKeys::isVpnProxy, on);
}

void StorageUtils::setHttpProxy(bool on) {
    Platform::preferences().setBool(StorageKeys::isHttpProxy, on);
}

void StorageUtils::setSockProxy(bool on) {
    Platform::preferences().setBool(StorageKeys::isSockProxy, on);
}

int StorageUtils::getTheme() {
    return Platform::preferences().getInt(StorageKeys::theme).value_or(0);
}

void StorageUtils::setTheme(int mode) {
    Platform::preferences().setInt(StorageKeys::theme, mode);
}

QList<TeamDevice> StorageUtils::getDeviceList() {
    QList<TeamDevice> out;
    // Each entry is a separate JSON object text. A parse error in any entry ends the call without
    // returning a partial list.
    const QStringList items =
        Platform::preferences().getStringList(StorageKeys::deviceList).value_or(QStringList());
    out.reserve(items.size());
    for (const QString& item : items)
        out.append(TeamDevice::fromJson(parseJsonObject(item.toUtf8(), QStringLiteral("stored device"))));
    return out;
}

void StorageUtils::saveDeviceList(const QList<TeamDevice>& devices) {
    QStringList items;
    items.reserve(devices.size());
    for (const TeamDevice& d : devices)
        items.append(QString::fromUtf8(d.toJsonText()));
    Platform::preferences().setStringList(StorageKeys::deviceList, items);
}

std::optional<TeamDevice> StorageUtils::getDeviceInfo() {
    const QString text = Platform::preferences().getString(StorageKeys::deviceInfo).value_or(QString());
    if (text.isEmpty())
        return std::nullopt;
    TeamDevice d =
        TeamDevice::fromJson(parseJsonObject(text.toUtf8(), QStringLiteral("stored device record")));
    // A parsed record whose ipaddress and pubkey are both empty is treated the same as no record.
    if (d.ipaddress.isEmpty() && d.pubkey.isEmpty())
        return std::nullopt;
    return d;
}

bool StorageUtils::saveDeviceInfo(const TeamDevice& device) {
    auto& prefs = Platform::preferences();
    const QString text = QString::fromUtf8(device.toJsonText());
    prefs.setString(StorageKeys::deviceInfo, text);
    // Reads the value back and answers true only when it is present and equals the written text.
    return prefs.getString(StorageKeys::deviceInfo) == text;
}

QString StorageUtils::servicesToJson(const QList<TeamService>& services) {
    OrderedJson array = OrderedJson::array();
    for (const TeamService& s : services)
        array.append(s.toOrderedJson());
    // Compact array text with one object per service, in list order, with each service's members
    // in its own order.
    return QString::fromUtf8(array.toCompact());
}

QList<TeamService> StorageUtils::servicesFromJson(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // The literal text null, with surrounding whitespace allowed, is read as an empty list rather
    // than parsed.
    if (bytes.trimmed() == "null")
        return {};
    const QJsonArray array = parseJsonArray(bytes, QStringLiteral("stored services"));
    QList<TeamService> out;
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        // Every element must be an object. Example: an array whose second element is 5 throws
        // "stored services[1] must be an object".
        if (!array.at(i).isObject())
            throw ModelError(QStringLiteral("stored services[%1] must be an object").arg(i));
        out.append(TeamService::fromJson(array.at(i).toObject()));
    }
    return out;
}

namespace {
QList<TeamService> readServices(const QString& key) {
    const auto text = Platform::preferences().getString(key);
    // An absent key gives an empty list without any parsing.
    return text ? StorageUtils::servicesFromJson(*text) : QList<TeamService>();
}
} // namespace

void StorageUtils::saveHomeServices(const QList<TeamService>& services) {
    Platform::preferences().setString(StorageKeys::homeServices, servicesToJson(services));
}

QList<TeamService> StorageUtils::getHomeServices() {
    return readServices(StorageKeys::homeServices);
}

void StorageUtils::saveDnsServices(const QList<TeamService>& services) {
    Platform::preferences().setString(StorageKeys::dnsServices, servicesToJson(services));
}

QList<TeamService> StorageUtils::getDnsServices() {
    return readServices(StorageKeys::dnsServices);
}

void StorageUtils::dropDamaged(const QString& key, const QString& why) {
    // The key is removed first, then a warning naming the key and the reason goes to the file
    // logger.
    Platform::preferences().remove(key);
    fLogger().w(QStringLiteral("stored value %1 is damaged and was dropped: %2").arg(key, why));
}
