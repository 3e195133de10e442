#include "app/data/net/http_utils.h"

#include "app/base/platform/os_kind.h"
#include "app/base/stores/storage_utils.h"
#include "app/data/net/api_service.h"

#include <QDebug>
#include <QHostAddress>
#include <QTcpServer>

#include <stdexcept>

int HttpUtils::getFreePort() {
    const int stored = StorageUtils::getLocalHttpPort();
    if (stored != 0)
        return stored;
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error(("Cannot bind a loopback port: " + server.errorString()).toStdString());
    const int port = server.serverPort();
    StorageUtils::saveLocalHttpPort(port);
    server.close();
    return port;
}

QString HttpUtils::getWgBaseUrl() {
    return QStringLiteral("http://localhost:") + QString::number(getFreePort());
}

QCoro::Task<bool> EngineProbe::isPortActive() {
    bool active = false;
    try {
        // The engine client checks the peer of the connection before it writes the auth key: a
        // listener of another user on the port fails the probe unsent, and the next engine start
        // takes a fresh port.
        ApiService api(HttpUtils::getWgBaseUrl());
        co_await api.getHosts();
        active = true;
    } catch (const std::exception&) {
        active = false;
    }
    qDebug().noquote() << QStringLiteral("local port isActive: ") + (active ? "true" : "false");
    co_return active;
}

QCoro::Task<bool> EngineProbe::isApiSource() {
    if (!Os::isIOS() && !Os::isMacOS())
        co_return false;
    const bool active = co_await isPortActive();
    co_return !active;
}
