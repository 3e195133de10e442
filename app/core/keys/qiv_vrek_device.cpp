/*
 * Converts a device entry to and from compact JSON objects that carry exactly the "pubkey" and
 * "passwd" texts.
 */
#include "qiv_vrek_device.h"

#include <QJsonDocument>

QJsonObject QivVrekDevice::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("pubkey"), pubkey);
    o.insert(QStringLiteral("passwd"), passwd);
    return o;
}

QString QivVrekDevice::toJsonString() const {
    // Compact form, with no whitespace between keys and values.
    return QString::fromUtf8(QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
}

std::optional<QivVrekDevice> QivVrekDevice::fromJson(const QJsonObject& json) {
    const QJsonValue pub = json.value(QStringLiteral("pubkey"));
    const QJsonValue pwd = json.value(QStringLiteral("passwd"));
    // Empty texts are accepted; only a missing key or a value that is not a string fails, and
    // extra keys are ignored.
    if (!pub.isString() || !pwd.isString())
        return std::nullopt;
    return QivVrekDevice{pub.toString(), pwd.toString()};
}

std::optional<QivVrekDevice> QivVrekDevice::fromJsonString(const QString& text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // Invalid JSON and top-level arrays both give none here.
    if (!doc.isObject())
        return std::nullopt;
    return fromJson(doc.object());
}
