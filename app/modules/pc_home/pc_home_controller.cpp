#include "app/modules/pc_home/pc_home_controller.h"

#include "app/base/config/endpoints.h"

#include "app/base/platform/os_kind.h"
#include "app/base/stores/storage_utils.h"
#include "app/base/utils/app_utils.h"
#include "app/base/utils/file_logger.h"
#include "app/core/accounts/user_pub_key.h"
#include "app/core/accounts/wallets.h"
#include "app/core/controllers/devices_controller.h"
#include "app/core/controllers/dns_controller.h"
#include "app/core/controllers/init_controller.h"
#include "app/core/controllers/polling_controller.h"
#include "app/core/controllers/team_controller.h"
#include "app/core/controllers/vpn_controller.h"
#include "app/core/vrek/vrek_store.h"
#include "app/data/net/api_service.h"
#include "app/data/net/http_utils.h"
#include "app/modules/screen_support.h"
#include "app/routes/controller_registry.h"
#include "app/ui/desktop_tab_controller.h"
#include "korvex/korvex.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QWindow>

#include <algorithm>

namespace {

QVariantList toVariants(const auto& records) {
    QVariantList out;
    out.reserve(records.size());
    for (const auto& r : records)
        out << r.toJson().toVariantMap();
    return out;
}

// A copy through the JSON form, as the stored list is written.
QList<TeamService> deepCopy(const QList<TeamService>& services) {
    return StorageUtils::servicesFromJson(StorageUtils::servicesToJson(services));
}

bool hasId(const QList<TeamService>& services, qint64 id) {
    for (const TeamService& s : services)
        if (s.id == id)
            return true;
    return false;
}

} // namespace

PcHomeController::PcHomeController(QObject* parent) : ScreenController(parent) {}

PcHomeController::~PcHomeController() {
    *m_alive = false;
    listenToWindowFocus(false);
}

void PcHomeController::onInit() {
    Screens::start(startUp());
}

void PcHomeController::onClose() {
    PollingController::instance().stopPolling();
    listenToWindowFocus(false);
    // The next account's controller fills the frame's footer again.
    DesktopTabController::instance().setWalletAddress(QString());
}

QVariant PcHomeController::currentDeviceValue() const {
    return m_currentDevice ? QVariant(m_currentDevice->toJson().toVariantMap()) : QVariant();
}
QVariantList PcHomeController::networkServicesValue() const {
    return toVariants(m_networkServices);
}
QVariantList PcHomeController::homeServicesValue() const {
    return toVariants(m_homeServices);
}
QVariantList PcHomeController::deviceListValue() const {
    return toVariants(m_deviceList);
}

VpnController* PcHomeController::vpnController() const {
    // The one the frame registered; the tunnel's own shared instance only when none is.
    if (auto* registered = ControllerRegistry::instance().find<VpnController>())
        return registered;
    return &VpnController::shared();
}
QObject* PcHomeController::vpnControllerObject() const {
    return vpnController();
}

void PcHomeController::setHomeServices(const QList<TeamService>& services) {
    m_homeServices = services;
    emit homeServicesChanged();
}

void PcHomeController::setNetworkServices(const QList<TeamService>& services) {
    m_networkServices = services;
    emit networkServicesChanged();
}

void PcHomeController::setWalletAddress(const QString& pubKey, const QString& address) {
    m_userPubKey = pubKey;
    m_walletAddress = address;
    // The frame's sidebar footer shows this controller's address.
    DesktopTabController::instance().setWalletAddress(address);
    emit walletAddressChanged();
}

QCoro::Task<void> PcHomeController::startUp() {
    std::shared_ptr<bool> alive = m_alive;
    StorageUtils::setInterimTest();
    setHomeServices(StorageUtils::getHomeServices());
    getCurrentDevice();
    const QString pubKey = co_await Accounts::getUserPubKey();
    if (*alive) {
        const QString address = pubKey.isEmpty() ? QString() : Wallets::walletPubicKeyToAddress(pubKey);
        setWalletAddress(pubKey, address);
        refreshDeviceListData();
        PollingController::instance().startPolling();
        listenToWindowFocus(true);
        co_await initEngine();
    }
    if (*alive) {
        Vrek::vrekSync(); // not awaited: it overlaps the later steps
        co_await wgGetServices();
    }
    if (*alive)
        co_await DevicesController::updateDevices();
    if (*alive)
        refreshDeviceListData();
}

QCoro::Task<void> PcHomeController::initEngine() {
    // A failing bridge or engine start is reported by those steps themselves; the loads go on.
    try {
        co_await Korvex::instance().initialize();
        co_await InitController::init();
    } catch (const std::exception& e) {
        fLogger().e(QStringLiteral("home engine start"), QString::fromUtf8(e.what()));
    }
}

void PcHomeController::onWindowFocus() {
    Screens::start(focusRefresh());
}

QCoro::Task<void> PcHomeController::focusRefresh() {
    std::shared_ptr<bool> alive = m_alive;
    Vrek::vrekSync(); // not awaited
    co_await DevicesController::updateDevices();
    if (*alive) {
        refreshDeviceListData();
        co_await wgGetServices();
    }
}

void PcHomeController::listenToWindowFocus(bool on) {
    if (m_focusConnection) {
        QObject::disconnect(m_focusConnection);
        m_focusConnection = {};
    }
    if (!on || !qGuiApp)
        return;
    m_hadFocusWindow = QGuiApplication::focusWindow() != nullptr;
    m_focusConnection = connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* w) {
        const bool gained = w && !m_hadFocusWindow;
        m_hadFocusWindow = w != nullptr;
        if (gained)
            onWindowFocus();
    });
}

QList<TeamDevice> PcHomeController::orderDevices(const TeamDevice& own, const QList<TeamDevice>& stored) {
    QList<TeamDevice> out{own};
    for (const TeamDevice& d : stored)
        if (d.pubkey != own.pubkey && d.active == 1)
            out << d;
    for (const TeamDevice& d : stored)
        if (d.pubkey != own.pubkey && d.active != 1)
            out << d;
    return out;
}

void PcHomeController::refreshDeviceListData() {
    QList<TeamDevice> stored;
    std::optional<TeamDevice> own;
    try {
        stored = StorageUtils::getDeviceList();
        own = StorageUtils::getDeviceInfo();
    } catch (const std::exception& e) {
        fLogger().e(QStringLiteral("refresh device list"), QString::fromUtf8(e.what()));
        return;
    }
    if (!own || stored.isEmpty())
        return;
    m_currentDevice = own;
    emit currentDeviceChanged();
    m_deviceList = orderDevices(*own, stored);
    emit deviceListChanged();
}

void PcHomeController::getCurrentDevice() {
    std::optional<TeamDevice> own;
    try {
        own = StorageUtils::getDeviceInfo();
    } catch (const std::exception&) {
        own.reset();
    }
    if (own) {
        m_currentDevice = own;
        emit currentDeviceChanged();
    }
    fLogger().i(QStringLiteral("current device: ") +
                (own ? QString::fromUtf8(own->toJsonText()) : QStringLiteral("null")));
}

QCoro::Task<bool> PcHomeController::wgGetServices() {
    std::shared_ptr<bool> alive = m_alive;
    bool ok = false;
    try {
        const bool apiSource = co_await AppUtils::isApiSource();
        std::optional<QList<TeamService>> loaded;
        if (apiSource) {
            const std::optional<TeamInfo> team = co_await TeamController::getTeamInfo();
            loaded = team && team->services ? *team->services : QList<TeamService>();
        } else {
            ApiService api(HttpUtils::getWgBaseUrl());
            const BaseReponseData<> reply = co_await api.getServices();
            fLogger().i(QStringLiteral("getServices: ") + QString::fromUtf8(reply.toJsonText()));
            if (NetReponseDataCheck::checkCode(reply, true)) {
                const QString text =
                    reply.data ? QString::fromUtf8(QJsonDocument::fromVariant(reply.data->toVariant())
                                                       .toJson(QJsonDocument::Compact))
                               : QString();
                loaded = text.isEmpty() ? QList<TeamService>() : StorageUtils::servicesFromJson(text);
            }
        }
        if (*alive) {
            if (loaded)
                setNetworkServices(*loaded);
            updateHomeServiceData();
        }
        ok = true;
    } catch (const std::exception&) {
        ok = false; // silent: the lists stay as they were
    }
    co_return ok;
}

void PcHomeController::loadServices() {
    QCoro::Task<bool> running = wgGetServices();
}

void PcHomeController::serviceTabOpened() {
    fLogger().i(QStringLiteral("PcServiceView initState"));
    loadServices();
}

void PcHomeController::updateHomeServiceData() {
    if (m_homeServices.isEmpty())
        return;
    QList<TeamService> copy = deepCopy(m_homeServices);
    for (const TeamService& pinned : m_homeServices) {
        const TeamService* match = nullptr;
        for (const TeamService& s : m_networkServices)
            if (s.id == pinned.id) {
                match = &s;
                break;
            }
        if (!match) {
            copy.removeIf([&](const TeamService& s) { return s.id == pinned.id; });
            continue;
        }
        for (TeamService& s : copy)
            if (s.id == pinned.id)
                s = *match;
    }
    setHomeServices(copy);
    StorageUtils::saveHomeServices(m_homeServices);
}

QCoro::Task<void> PcHomeController::saveService(int index) {
    // One exit at the end: the DNS step runs only for a row that exists.
    bool resend = false;
    if (index >= 0 && index < m_networkServices.size()) {
        QList<TeamService> dns = StorageUtils::getDnsServices();
        dns << m_networkServices.at(index);
        StorageUtils::saveDnsServices(dns);
        resend = VpnController::shared().connected();
    }
    if (resend)
        co_await DnsController::setDNS();
}

QCoro::Task<void> PcHomeController::removeService(int index) {
    bool resend = false;
    if (index >= 0 && index < m_networkServices.size()) {
        const qint64 id = m_networkServices.at(index).id;
        QList<TeamService> dns = StorageUtils::getDnsServices();
        dns.removeIf([id](const TeamService& s) { return s.id == id; });
        StorageUtils::saveDnsServices(dns);
        resend = VpnController::shared().connected();
    }
    if (resend)
        co_await DnsController::setDNS();
}

bool PcHomeController::isHomeService(int index) const {
    if (index < 0 || index >= m_networkServices.size())
        return false;
    return hasId(m_homeServices, m_networkServices.at(index).id);
}

void PcHomeController::togglePin(int index) {
    if (index < 0 || index >= m_networkServices.size())
        return;
    const TeamService service = m_networkServices.at(index);
    QList<TeamService> pinned = m_homeServices;
    if (hasId(pinned, service.id)) {
        pinned.removeIf([&](const TeamService& s) { return s.id == service.id; });
        Screens::start(removeService(index));
    } else {
        pinned << service;
        Screens::start(saveService(index));
    }
    // Both lists are replaced so that every part showing them redraws.
    setHomeServices(pinned);
    setNetworkServices(QList<TeamService>(m_networkServices));
    StorageUtils::saveHomeServices(m_homeServices);
}

QString PcHomeController::homeServiceUrl(const TeamService& service) {
    QString url = service.type + QStringLiteral("://") + service.value;
    if (service.port)
        url += QLatin1Char(':') + QString::number(*service.port);
    return url;
}

QString PcHomeController::serviceAddress(const TeamService& service) {
    QString address = AppUtils::ipPntercept(service.device.ipaddress);
    if (service.port)
        address += QLatin1Char(':') + QString::number(*service.port);
    return address;
}

QString PcHomeController::networkServiceUrl(const TeamService& service) {
    return service.protocol.value_or(QString()).toLower() + QStringLiteral("://") + serviceAddress(service);
}

QString PcHomeController::networkServiceAddress(int index) const {
    if (index < 0 || index >= m_networkServices.size())
        return {};
    return serviceAddress(m_networkServices.at(index));
}

void PcHomeController::launch(const QString& url) {
    try {
        launchInBrowser(url);
    } catch (const std::exception&) {
        // A failed launch shows nothing.
    }
}

void PcHomeController::openHomeService(int index) {
    if (index >= 0 && index < m_homeServices.size())
        launch(homeServiceUrl(m_homeServices.at(index)));
}

void PcHomeController::openNetworkService(int index) {
    if (index >= 0 && index < m_networkServices.size())
        launch(networkServiceUrl(m_networkServices.at(index)));
}

void PcHomeController::toggleConnect() {
    vpnController()->toggle();
}

qreal PcHomeController::wheelOffset(qreal offset, qreal wheelDeltaY, qreal start, qreal extent) {
    return std::clamp(offset - wheelDeltaY, start, start + std::max<qreal>(0, extent));
}

QString PcHomeController::consoleAddress() {
    return Endpoints::current().consoleUrl;
}

void PcHomeController::copyConsoleAddress() {
    if (QClipboard* c = QGuiApplication::clipboard())
        c->setText(consoleAddress());
    Screens::toastKey(QStringLiteral("login_copied"));
}
