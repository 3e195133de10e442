#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// A device entry: the master key sealed for one device. "pubkey" is the device's public key in hex;
// "passwd" is the encrypted text of the master key under the entry key of (user key, device key).
// After opening on the main side "passwd" holds the master key itself.
struct QivVrekDevice {
    QString pubkey;
    QString passwd;

    QJsonObject toJson() const;
    QString toJsonString() const;
    // Both texts are required; none when either is missing or not a text.
    static std::optional<QivVrekDevice> fromJson(const QJsonObject& json);
    static std::optional<QivVrekDevice> fromJsonString(const QString& text);

    bool operator==(const QivVrekDevice&) const = default;
};
