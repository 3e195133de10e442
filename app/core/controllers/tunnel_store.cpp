/*
 * Keeps the tunnel's device record, device list and relay list as JSON texts in the platform
 * preferences. Each save turns its values into text, and each read parses the text back through
 * TeamDevice::fromJson.
 */
#include "app/core/controllers/tunnel_store.h"

#include "app/base/platform/platform.h"
#include "app/base/stores/storage_utils.h"

#include <QJsonDocument>

namespace {
// Text that is not a JSON object gives an empty object, which is still handed to fromJson.
QJsonObject parseObject(const QString& text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    return doc.object();
}
} // namespace

std::optional<TeamDevice> TunnelStore::getDeviceInfo() {
    const auto text = Platform::preferences().getString(StorageKeys::deviceInfo);
    if (!text || text->isEmpty())
        return std::nullopt;
    TeamDevice d = TeamDevice::fromJson(parseObject(*text));
    if (d.ipaddress.isEmpty() && d.pubkey.isEmpty())
        return std::nullopt;
    return d;
}

bool TunnelStore::saveDeviceInfo(const TeamDevice& device) {
    Platform::preferences().setString(StorageKeys::deviceInfo, QString::fromUtf8(device.toJsonText()));
    // Reports true on every call, so the result says nothing about whether the write took effect.
    return true;
}

QList<TeamDevice> TunnelStore::getDeviceList() {
    QList<TeamDevice> out;
    const auto list = Platform::preferences().getStringList(StorageKeys::deviceList);
    if (!list)
        return out;
    // No entry is skipped, so every stored text yields one element of the list.
    for (const QString& item : *list)
        out << TeamDevice::fromJson(parseObject(item));
    return out;
}

void TunnelStore::saveDeviceList(const QList<TeamDevice>& devices) {
    QStringList list;
    for (const TeamDevice& d : devices)
        list << QString::fromUtf8(d.toJsonText());
    Platform::preferences().setStringList(StorageKeys::deviceList, list);
}

void TunnelStore::saveDerpList(const QList<QByteArray>& derpJsonTexts) {
    QStringList list;
    for (const QByteArray& t : derpJsonTexts)
        list << QString::fromUtf8(t);
    Platform::preferences().setStringList(StorageKeys::derpList, list);
}
