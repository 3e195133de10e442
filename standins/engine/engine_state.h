#pragma once

#include "network_map.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QStringList>

#include <memory>
#include <optional>

// The start parameters the engine keeps from its EngineInfo (the secrets stay here and are never
// written to an answer or the log).
struct EngineConfig {
    int port = 0;
    QString userkey;
    QString devicePrivkey;
    QString devicePubkey;
    QString authKey;
    QString baseUrl;
    QString netMode;
    QString masterKey;
    QString logFile;
};

// An HTTP answer of the engine API.
struct ApiAnswer {
    int status = 200;
    QByteArray body;
};

// The engine's local API: the endpoints with the {code, msg, data} envelope and the state a tunnel
// engine keeps. Used from the engine's server thread only.
class EngineApi {
public:
    EngineApi(EngineConfig config, std::unique_ptr<NetworkMapSource> map);

    // Handles one request. `authorization` is the request's "Authorization" header (none when
    // absent); a request without the engine's auth key gets HTTP 401 and changes nothing.
    ApiAnswer handle(const QByteArray& method, const QByteArray& path,
                     const std::optional<QByteArray>& authorization, const QByteArray& body);

    const EngineConfig& config() const { return m_config; }
    // While the tunnel is up, reports it up again, so that the center keeps showing the device
    // online (it forgets a report that is not renewed).
    void renewOnline();

private:
    ApiAnswer init(const QJsonValue& body);
    ApiAnswer start(const QJsonValue& body);
    ApiAnswer close();
    ApiAnswer status();
    ApiAnswer routers(const QJsonValue& body);
    ApiAnswer setDns(const QJsonValue& body);
    ApiAnswer mapList(const char* key);
    ApiAnswer devices();
    ApiAnswer setDevices(const QJsonValue& body);
    ApiAnswer networkMap();
    bool currentMap(QJsonObject* map, ApiAnswer* failure);
    QJsonArray mergedDevices(const QJsonObject& map) const;

    EngineConfig m_config;
    std::unique_ptr<NetworkMapSource> m_map;

    bool m_initialized = false;
    qint64 m_tunfd = 0;
    QJsonValue m_socksAddr;
    QJsonValue m_httpProxyAddr;
    bool m_tunnelUp = false;
    QString m_address;
    qint64 m_expireTime = 0;
    bool m_allowAllIp = false;
    QJsonValue m_dns;
    QStringList m_routes;
    std::optional<QString> m_ownName;
};

// The envelope {code, msg, data} as compact JSON.
QByteArray envelope(int code, const QString& msg, const QJsonValue& data = QJsonValue::Null);
