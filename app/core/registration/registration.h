#pragma once

#include "app/core/keys/qiv_vrek_device.h"
#include "app/core/keys/wallet.h"
#include "korvex/models/ordered_json.h"
#include "korvex/models/team_device.h"
#include "korvex/models/user_signed.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

// A registration flow stopped: the text is shown to the user (as a toast) or sent to a peer. It never
// holds a key.
class RegistrationError : public std::runtime_error {
public:
    explicit RegistrationError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// What the flows reach outside the key operations and the data stores. Start-up installs the real
// ones; tests install their own. An empty hook throws when a flow needs it.
struct RegistrationHooks {
    // Replaces the whole page stack with the home screen of this system (the desktop main frame on
    // Windows, macOS and Linux, the mobile home elsewhere); false when that screen is not available.
    std::function<bool()> navigateHome;
    // Puts a text on the system clipboard.
    std::function<void(const QString&)> copyToClipboard;

    static RegistrationHooks& instance();
};

namespace Registration {

// The default DNS servers of a new network.
QStringList defaultDnsServers();

// The device key text {"devicePub", "deviceName"} a sub device hands to the main device.
QString deviceKeyText(const QString& devicePublicKey, const QString& deviceName);
// The signing key object {"sign": the UserSigned object, "qiv_node": hex} the main device answers.
OrderedJson signingKeyObject(const UserSigned& signedPayload, const QString& qivNode);

// Main device: finds the Qiv node, makes or recovers the master key, writes the Vrek data and this
// device's entry, registers at the center and stores the device as registered. True, or throws.
QCoro::Task<bool> registerUserDevice(QString deviceTag, WalletPtr wallet);

// Signs a device payload with the next free address of `range` and registers it.
QCoro::Task<std::optional<TeamDevice>> registerDeviceToCenter(QString deviceName, QString devicePrivateKey,
                                                              QString range, QString masterKey,
                                                              WalletPtr wallet);
// Registers a signed device payload through the engine library; another code than 200 throws.
QCoro::Task<std::optional<TeamDevice>> registerDeviceBySigned(QString devicePrivateKey,
                                                              UserSigned signedPayload);

// Main side of an authorisation: the sub device's entry, written when it is missing; none when the
// write failed.
QCoro::Task<std::optional<QivVrekDevice>> registerDeviceToQiv(QString devicePublicKey);
// A device payload for a new device, signed by the user, with an address from the user's range.
QCoro::Task<UserSigned> signDevice(QString deviceName);
QCoro::Task<OrderedJson> signDeviceForSub(QString deviceName);
// Key-text authorisation, main side: answers the signing key text through `onResult`; shows its
// own overlay and toasts, never throws.
QCoro::Task<void> masterSignDevice(QString deviceName, QString devicePublicKey,
                                   std::function<void(const QString&)> onResult);

// Key-text authorisation, sub side.
QCoro::Task<void> subCopyDeviceInfo(QString devicePublicKey);
QCoro::Task<void> subAuthDevice(QString pastedText, QString devicePrivateKey, QString devicePublicKey);

// The console login answer: a grant until the same time tomorrow, signed by the user, with the
// master key.
QCoro::Task<OrderedJson> signForAdmin();
// The rename request body for the center, signed by this device's key.
QCoro::Task<OrderedJson> signDeviceForUpdate(QString name);

// The device's default name: its name on the platform, "-" and the last 4 characters of its public
// key (also when the platform names no device: "-9f3a"); on other systems the device information's
// name alone ("" when it has none).
QCoro::Task<std::optional<QString>> getDeviceTag();

namespace Sub {

// Sub device: registers at the center with the signed payload, reads the Vrek data under `node`,
// opens its own entry, stores everything and opens the home screen. True, or throws.
QCoro::Task<bool> registerDevice(QString devicePrivateKey, QString devicePublicKey, QString node,
                                 QJsonObject signedObject, std::function<QCoro::Task<void>()> uiUpdate = {});

} // namespace Sub

} // namespace Registration
