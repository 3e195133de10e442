#pragma once

#include "center_server.h"
#include "console_hooks.h"

#include <QJsonDocument>

// The console's view of the center: the network map as the center answers it, and the services
// written as the center keeps them.
class CenterDirectory : public NetworkDirectory {
public:
    explicit CenterDirectory(CenterServer& center) : m_center(center) {}
    std::optional<QJsonObject> networkMap(const QString& userkey) override {
        StandinRequest request;
        request.method = "GET";
        request.path = "/vrek/netmap/" + userkey.toLatin1() + '/' + userkey.toLatin1();
        const QJsonObject envelope = QJsonDocument::fromJson(m_center.handle(request).body).object();
        if (envelope.value(QLatin1String("code")).toInt() != 200)
            return std::nullopt;
        return envelope.value(QLatin1String("data")).toObject();
    }
    QString setServices(const QString& userkey, const QJsonArray& hosts,
                        const QJsonArray& services) override {
        return m_center.setHostsAndServices(userkey, hosts, services)
                   ? QString()
                   : QStringLiteral("the center cannot store the services");
    }

private:
    CenterServer& m_center;
};
