#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

// The device key pair in hex: "pri" 64 characters, "pub" the 66-character compressed key.
struct KeyPair {
    QString pri;
    QString pub;

    QJsonObject toJson() const;
    QString toJsonString() const;
    // A missing or non-text part reads as "".
    static KeyPair fromJson(const QJsonObject& json);

    bool operator==(const KeyPair&) const = default;
};

// This installation's device key pair and local password, both kept in the secure store.
namespace DeviceKeys {

// The map {"pri","pub"}; generates and stores a new pair when nothing is stored or when asked to.
QCoro::Task<QMap<QString, QString>> getDeviceKeyPairOrigin(bool isIgnoreCache = false);
QCoro::Task<std::optional<QString>> readDeviceKeyPairData();
QCoro::Task<KeyPair> getDeviceKeyPair(bool isIgnoreCache = false);

// "" when none is stored or the store fails.
QCoro::Task<QString> getDeviceLocalPwd();
QCoro::Task<void> setDeviceLocalPwd(QString password);

// A fresh pair: the key at the account path of a new 24-word mnemonic, which is then discarded.
KeyPair generateKeyPair();

// Forgets the process-wide memo (logout, tests).
void resetMemo();

} // namespace DeviceKeys
