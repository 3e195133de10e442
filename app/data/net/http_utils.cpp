#include "app/data/net/http_utils.h"

#include "app/base/platform/os_kind.h"
#include "app/base/platform/platform.h"
#include "app/base/stores/storage_utils.h"
#include "app/base/utils/file_logger.h"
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
        const QString base = HttpUtils::getWgBaseUrl();
        // The request carries the engine's auth key: it goes only to a listener of this user. A
        // port held by another user is not our engine; the next engine start takes a fresh port.
        const int port = HttpUtils::getFreePort();
        const auto owner = Platform::listenerOwnership().ownerOfListener(port);
        if (owner == ListenerOwnership::Owner::OtherUser)
            fLogger().w(QStringLiteral("engine port %1 is held by another user; not using it").arg(port));
        if (owner != ListenerOwnership::Owner::None && owner != ListenerOwnership::Owner::OtherUser) {
            ApiService api(base);
            co_await api.getHosts();
            active = true;
        }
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
