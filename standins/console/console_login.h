#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// The console's checks of what the main device and the center hand it: the login answer of "auth",
// the network it opens, and the user's signatures over the changes the console asks for. Each check
// answers none with `error` saying which part failed, never quoting a key.
namespace ConsoleLogin {

// A login the console accepted: the user's key and address, the master key that opens the
// network's sealed names and addresses (kept in memory only), and the login's end.
struct Login {
    QString userkey;
    QString address;
    QString masterKey;
    qint64 expireTime = 0; // seconds since the epoch
};

struct Device {
    QString pubkey;
    QString name;
    QString ipaddress;
    QString platform;
    bool online = false;
};

struct Service {
    qint64 id = 0;
    QString name;
    QString protocol;
    int port = 0; // 0: none
    QString devicePubkey;
    QString deviceName;
    QString address; // the device's address without its prefix length
};

// The account the session's "cosmos" namespace approved on `chainId` ("cosmos:<chain>:<address>");
// "" when it names none.
QString sessionAddress(const QJsonObject& session, const QString& chainId);

// The answer of "auth" {"userkey", "masterkey", "payload", "sign", "address"}: "sign" must be the
// user key's signature over the payload bytes, the payload {"expireTime"} still in the future at
// `nowSeconds`, the address the user key's and the one the session approved, the master key a key
// text.
std::optional<Login> checkAnswer(const QJsonValue& answer, const QString& sessionAddress, qint64 nowSeconds,
                                 QString* error);

// The network map of the login's user as the center keeps it: the devices whose sealed name and
// address the master key opens. A map without devices, or whose devices the key opens none of,
// is not this user's network.
std::optional<QList<Device>> openDevices(const QJsonObject& map, const QString& masterKey, QString* error);

// The services of the map with their devices' names and addresses opened (a service whose device
// does not open is left out).
QList<Service> openServices(const QJsonObject& map, const QString& masterKey);

// The user's signature (base64) over exactly `message`, checked against the login's user key.
bool checkSignature(const Login& login, const QByteArray& message, const QJsonValue& answer, QString* error);

// The service record the center keeps for a new service on one of the map's devices: the device
// as the center has it (its sealed name and address), the address in the clear as the value the
// desktop opens, and an id no service of the map has. None when the device is not in the map.
std::optional<QJsonObject> serviceRecord(const QJsonObject& map, const QString& devicePubkey,
                                         const QString& deviceAddress, const QString& name,
                                         const QString& protocol, int port, const QString& userkey,
                                         qint64 minimumId, qint64 nowSeconds);

// What a published service's form must hold: a name of 1 to 64 characters after trimming, a
// protocol of 1 to 16 lower-case letters, digits, "+", "." or "-", a port of 0 (none) to 65535.
QString checkForm(const QString& name, const QString& protocol, int port);

} // namespace ConsoleLogin
