/*
 * Drives the desktop home screen on top of a `HomeModel`, forwarding its change signals and
 * turning its lists into view maps. `onInit` starts `startUp`, which loads pins and the own
 * record, fetches the user key and wallet address, starts polling and focus listening, starts the
 * engine, then loads services and devices. `onClose` stops polling and focus listening and clears
 * the footer address. Coroutines copy the shared `m_alive` flag, which the destructor clears, and
 * test it after each await. Regaining window focus reruns the model's refresh with this
 * controller's service loader.
 */
#include "app/modules/pc_home/pc_home_controller.h"

#include "app/base/config/endpoints.h"

#include "app/base/platform/os_kind.h"
#include "app/base/stores/storage_utils.h"
#include "app/base/utils/app_utils.h"
#include "app/base/utils/file_logger.h"
#include "app/core/accounts/user_pub_key.h"
#include "app/core/accounts/wallets.h"
#include "app/core/controllers/devices_controller.h"
#include "app/core/controllers/init_controller.h"
#include "app/core/controllers/polling_controller.h"
#include "app/core/controllers/tunnel_deps.h"
#include "app/core/controllers/vpn_controller.h"
#include "app/modules/screen_support.h"
#include "app/routes/controller_registry.h"
#include "app/ui/desktop_tab_controller.h"
#include "korvex/bridge/korvex.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QWindow>

#include <algorithm>

// Each model signal is re-emitted as this controller's property signal, so views bound here redraw
// when the model changes.
PcHomeController::PcHomeController(QObject* parent) : ScreenController(parent) {
    connect(&m_model, &HomeModel::currentDeviceChanged, this, &PcHomeController::currentDeviceChanged);
    connect(&m_model, &HomeModel::devicesChanged, this, &PcHomeController::deviceListChanged);
    connect(&m_model, &HomeModel::networkServicesChanged, this, &PcHomeController::networkServicesChanged);
    connect(&m_model, &HomeModel::homeServicesChanged, this, &PcHomeController::homeServicesChanged);
}

PcHomeController::~PcHomeController() {
    *m_alive = false;
    listenToWindowFocus(false);
}

void PcHomeController::onInit() {
    Screens::start(startUp());
}

void PcHomeController::onClose() {
    // Polling and the focus refresh stop, so nothing reloads a closed screen.
    PollingController::instance().stopPolling();
    listenToWindowFocus(false);
    // The next account's controller fills the frame's footer again.
    DesktopTabController::instance().setWalletAddress(QString());
}

QVariant PcHomeController::currentDeviceValue() const {
    const std::optional<TeamDevice>& own = m_model.currentDevice();
    // With no own record the view gets an invalid QVariant rather than an empty map.
    return own ? QVariant(HomeModel::deviceView(*own)) : QVariant();
}
QVariantList PcHomeController::networkServicesValue() const {
    return HomeModel::serviceViews(m_model.networkServices());
}
QVariantList PcHomeController::homeServicesValue() const {
    return HomeModel::serviceViews(m_model.homeServices());
}
QVariantList PcHomeController::deviceListValue() const {
    return HomeModel::deviceViews(m_model.devices());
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
    m_model.setHomeServices(services);
}

void PcHomeController::setWalletAddress(const QString& pubKey, const QString& address) {
    m_userPubKey = pubKey;
    m_walletAddress = address;
    // The frame's sidebar footer shows this controller's address.
    DesktopTabController::instance().setWalletAddress(address);
    emit walletAddressChanged();
}

QCoro::Task<void> PcHomeController::startUp() {
    // The coroutine keeps its own copy of the pointer, so reading the flag after an await stays
    // valid even once the controller is gone.
    std::shared_ptr<bool> alive = m_alive;
    StorageUtils::setInterimTest();
    // Pins and the own record come from storage before any await, so the screen has them at once.
    m_model.loadHomeServices();
    getCurrentDevice();
    const QString pubKey = co_await Accounts::getUserPubKey();
    // Each later step runs only while the controller lives; steps already done are not undone.
    if (*alive) {
        // An empty user key gives an empty address instead of a converted one.
        const QString address = pubKey.isEmpty() ? QString() : Wallets::walletPubicKeyToAddress(pubKey);
        setWalletAddress(pubKey, address);
        refreshDeviceListData();
        PollingController::instance().startPolling();
        listenToWindowFocus(true);
        co_await initEngine();
    }
    if (*alive) {
        TunnelDeps::hooks().startVrekSync(); // not awaited: it overlaps the later steps
        co_await wgGetServices();
    }
    // Devices are updated after the services load, and the list is then rebuilt from storage a
    // second time.
    if (*alive)
        co_await DevicesController::updateDevices();
    if (*alive)
        refreshDeviceListData();
}

QCoro::Task<void> PcHomeController::initEngine() {
    // A failing bridge or engine start is reported by those steps themselves; the loads go on.
    try {
        // The bridge is initialised before the init step; a throw in the first skips the second.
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
    // The model's refresh runs the device update and then calls back into `wgGetServices`.
    QCoro::Task<void> refreshing = m_model.refresh([this] { return wgGetServices(); });
    co_await refreshing;
}

void PcHomeController::listenToWindowFocus(bool on) {
    // Any earlier connection is dropped first, so repeated calls never connect twice and `false`
    // only disconnects.
    if (m_focusConnection) {
        QObject::disconnect(m_focusConnection);
        m_focusConnection = {};
    }
    // Without a QGuiApplication there is no focus signal to listen to.
    if (!on || !qGuiApp)
        return;
    // The starting state is taken now, so the first later change is compared with it.
    m_hadFocusWindow = QGuiApplication::focusWindow() != nullptr;
    m_focusConnection = connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* w) {
        // Only a change from no focused window to one counts, so moving focus between the app's
        // own windows does not refresh. Losing focus is only recorded.
        const bool gained = w && !m_hadFocusWindow;
        m_hadFocusWindow = w != nullptr;
        if (gained)
            onWindowFocus();
    });
}

QList<TeamDevice> PcHomeController::orderDevices(const TeamDevice& own, const QList<TeamDevice>& stored) {
    return HomeModel::orderDevices(own, stored);
}

void PcHomeController::refreshDeviceListData() {
    m_model.refreshDevices();
}

void PcHomeController::getCurrentDevice() {
    const std::optional<TeamDevice> own = m_model.loadCurrentDevice();
    fLogger().i(QStringLiteral("current device: ") +
                (own ? QString::fromUtf8(own->toJsonText()) : QStringLiteral("null")));
}

QCoro::Task<bool> PcHomeController::wgGetServices() {
    std::shared_ptr<bool> alive = m_alive;
    bool ok = false;
    try {
        QCoro::Task<HomeModel::ServicesLoad> loading =
            HomeModel::loadServices([](const QString& reply) { tlog::i(reply); });
        const HomeModel::ServicesLoad load = co_await loading;
        if (*alive) {
            // A source without a service list gives an empty list; a refusal keeps the old one.
            if (load.kind != HomeModel::ServicesLoad::Refused)
                m_model.setNetworkServices(load.services);
            // Pins are matched to the network even after a refusal, against the list kept from
            // before.
            m_model.updateHomeServiceData();
        }
        // true means the load finished, even when the controller was gone and nothing was applied.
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
    m_model.updateHomeServiceData();
}

QCoro::Task<void> PcHomeController::saveService(int index) {
    co_await m_model.saveService(index, VpnController::shared());
}

QCoro::Task<void> PcHomeController::removeService(int index) {
    co_await m_model.removeService(index, VpnController::shared());
}

// An index out of range answers false instead of failing.
bool PcHomeController::isHomeService(int index) const {
    const QList<TeamService>& network = m_model.networkServices();
    return index >= 0 && index < network.size() && m_model.isHomeService(network.at(index).id);
}

// An index out of range gets no answer from the model, so no DNS change starts.
void PcHomeController::togglePin(int index) {
    // The DNS-services change runs on its own, after the pins are stored.
    if (const std::optional<bool> wasPinned = m_model.togglePin(index))
        Screens::start(*wasPinned ? removeService(index) : saveService(index));
}

QString PcHomeController::homeServiceUrl(const TeamService& service) {
    // Built from `type` and `value`, not from the device address that network services use.
    QString url = service.type + QStringLiteral("://") + service.value;
    if (service.port)
        url += QLatin1Char(':') + QString::number(*service.port);
    return url;
}

QString PcHomeController::serviceAddress(const TeamService& service) {
    QString address = HomeModel::serviceAddress(service);
    if (service.port)
        address += QLatin1Char(':') + QString::number(*service.port);
    return address;
}

QString PcHomeController::networkServiceUrl(const TeamService& service) {
    return service.protocol.value_or(QString()).toLower() + QStringLiteral("://") + serviceAddress(service);
}

QString PcHomeController::networkServiceAddress(int index) const {
    const QList<TeamService>& network = m_model.networkServices();
    if (index < 0 || index >= network.size())
        return {};
    return serviceAddress(network.at(index));
}

void PcHomeController::launch(const QString& url) {
    Screens::openInBrowser(url);
}

void PcHomeController::openHomeService(int index) {
    const QList<TeamService>& pinned = m_model.homeServices();
    if (index >= 0 && index < pinned.size())
        launch(homeServiceUrl(pinned.at(index)));
}

void PcHomeController::openNetworkService(int index) {
    const QList<TeamService>& network = m_model.networkServices();
    if (index >= 0 && index < network.size())
        launch(networkServiceUrl(network.at(index)));
}

void PcHomeController::toggleConnect() {
    vpnController()->toggle();
}

qreal PcHomeController::wheelOffset(qreal offset, qreal wheelDeltaY, qreal start, qreal extent) {
    // Example: offset 100, delta 30, start 0, extent 50 gives clamp(70, 0, 50) = 50. A negative
    // extent counts as 0, which pins the offset to `start`.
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
