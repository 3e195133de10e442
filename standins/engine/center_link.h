#pragma once

#include "network_map.h"

#include <QByteArray>
#include <QString>

// The engine's link to the center server: blocking HTTP requests from the engine's threads (the
// engine library runs no event loop of the host's), the device registration and the network map.
namespace CenterLink {

struct Reply {
    int status = 0; // HTTP status; 0 when no answer came
    QByteArray body;
    QString error; // why no answer came
};

// One request to `url` (http or https) with a JSON body (none for GET); waits at most `timeoutMs`.
Reply request(const QString& url, const QByteArray& method, const QByteArray& body = {},
              int timeoutMs = 10000);

// The center's base address without trailing "/" and with "/vrek"; "" when it is not an http(s)
// address with a host.
QString vrekBase(const QString& centerBaseUrl);

// The system name the engine reports for its device (PLOVERA_OS, else the build host's).
QString platformName();

} // namespace CenterLink

// The network map of the engine's user and device from the center's GET "/netmap", with the
// device names and addresses opened with the master key (the engine serves them in the clear).
// Every read asks the center; while it does not answer, the last map it gave is served. A rename goes
// to the center as the device's signed request.
class CenterNetworkMapSource : public NetworkMapSource {
public:
    CenterNetworkMapSource(QString centerBaseUrl, QString userkey, QString devicePrivkey,
                           QString devicePubkey, QString masterKey);
    ~CenterNetworkMapSource() override;

    bool load(QJsonObject* map, QString* error) override;
    std::optional<QString> renameOwnDevice(const QString& name) override;
    QString reportOnline(bool online) override;

private:
    QString m_base;
    QString m_userkey;
    QString m_devicePrivkey;
    QString m_devicePubkey;
    QString m_masterKey;

    // POSTs `payload` signed with the device key as {"pubkey", "payload", "sign"} to `path`;
    // "" when the center accepted it, else why not.
    QString postSigned(const QString& path, const QJsonObject& payload, const char* what, int timeoutMs);
    std::optional<QJsonObject> m_lastGood; // served while the center does not answer
};
