#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

// Where the stand-in engine reads the user's network (devices, hosts, relays, services) from: the
// center's network map (CenterNetworkMapSource), or a JSON file named in the environment.
class NetworkMapSource {
public:
    virtual ~NetworkMapSource() = default;
    // The network map {userkey, hosts, services, derp, devices}; false and `error` on failure.
    virtual bool load(QJsonObject* map, QString* error) = 0;
    // Renames the engine's own device where the map lives: "" when done, an error text, or none
    // when the source keeps no names (the engine then keeps the new name itself).
    virtual std::optional<QString> renameOwnDevice(const QString&) { return std::nullopt; }
    // Tells where the map lives that the own device's tunnel went up (true) or down, so that the
    // other devices see it online; "" when done or nothing keeps the state, else an error text.
    virtual QString reportOnline(bool) { return QString(); }
};

// Reads the map from a JSON file, again whenever the file changes. A missing path gives an empty
// map for `userkey`.
class FileNetworkMapSource : public NetworkMapSource {
public:
    static constexpr const char* kEnvVar = "PLOVERA_ENGINE_NETWORK_MAP";

    FileNetworkMapSource(QString path, QString userkey);
    // The file named by the environment variable (may be unset).
    static std::unique_ptr<NetworkMapSource> fromEnvironment(const QString& userkey);

    bool load(QJsonObject* map, QString* error) override;

private:
    QString m_path;
    QString m_userkey;
    QDateTime m_loadedModified;
    qint64 m_loadedSize = -1;
    QJsonObject m_cached;
};
