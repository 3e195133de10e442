#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Where the console reads a user's network and writes its services: the center's network map. The
// local network fills it with the center stand-in.
class NetworkDirectory {
public:
    virtual ~NetworkDirectory() = default;
    // The user's network map {userkey, hosts, services, derp, devices} as the center keeps it
    // (names and addresses sealed); none when the center does not answer.
    virtual std::optional<QJsonObject> networkMap(const QString& userkey) = 0;
    // Replaces the user's services (the hosts as they are); "" when done, else why not.
    virtual QString setServices(const QString& userkey, const QJsonArray& hosts,
                                const QJsonArray& services) = 0;
};
