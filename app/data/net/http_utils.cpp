#include "app/data/net/http_utils.h"

#include "app/base/platform/os_kind.h"
#include "app/base/platform/platform.h"
#include "app/base/stores/storage_utils.h"
#include "app/base/utils/background.h"
#include "app/base/utils/file_logger.h"
#include "app/data/net/api_service.h"

#include <QDebug>
#include <QHostAddress>
#include <QTcpServer>

#include <memory>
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

namespace {

// The listener last found to be this user's and answering as the engine: the port and the facility
// that read its owner. Reading the owner means reading the system's whole socket tables, so it is
// read again only when the owner can have changed: for another port (a new engine start takes one),
// after a probe that got no answer (the engine may be gone and the port free for anyone; the engine
// start-up and connect flows start it only after such a probe), and when another facility is
// installed.
struct ConfirmedListener {
    std::weak_ptr<ListenerOwnership> readBy;
    int port = 0;
};

ConfirmedListener& confirmed() {
    static ConfirmedListener c;
    return c;
}

bool isConfirmed(const std::shared_ptr<ListenerOwnership>& ownership, int port) {
    const ConfirmedListener& c = confirmed();
    return c.port == port && c.readBy.lock() == ownership;
}

void forgetListener() {
    confirmed() = ConfirmedListener{};
}

} // namespace

QCoro::Task<bool> EngineProbe::isPortActive() {
    bool active = false;
    try {
        const QString base = HttpUtils::getWgBaseUrl();
        // The request carries the engine's auth key: it goes only to a listener of this user. A
        // port held by another user is not our engine; the next engine start takes a fresh port.
        const int port = HttpUtils::getFreePort();
        const std::shared_ptr<ListenerOwnership> ownership = Platform::sharedListenerOwnership();
        bool ours = isConfirmed(ownership, port);
        if (!ours) {
            // The tables are read on the thread pool: on a host with thousands of sockets the read
            // takes milliseconds, which the user-interface thread must not spend.
            auto readOwner = [ownership, port] { return ownership->ownerOfListener(port); };
            QCoro::Task<ListenerOwnership::Owner> reading = runInBackground(std::move(readOwner));
            const ListenerOwnership::Owner owner = co_await reading;
            if (owner == ListenerOwnership::Owner::OtherUser)
                fLogger().w(QStringLiteral("engine port %1 is held by another user; not using it").arg(port));
            ours = owner != ListenerOwnership::Owner::None && owner != ListenerOwnership::Owner::OtherUser;
        }
        if (ours) {
            ApiService api(base);
            co_await api.getHosts();
            active = true;
            confirmed() = ConfirmedListener{ownership, port};
        }
    } catch (const std::exception&) {
        active = false;
    }
    if (!active)
        forgetListener();
    qDebug().noquote() << QStringLiteral("local port isActive: ") + (active ? "true" : "false");
    co_return active;
}

QCoro::Task<bool> EngineProbe::isApiSource() {
    if (!Os::isIOS() && !Os::isMacOS())
        co_return false;
    const bool active = co_await isPortActive();
    co_return !active;
}
