/*
 * Runs the phone home's life cycle. onInit follows the app's foreground state and the account
 * store and makes sure the tunnel controller exists. onReady schedules set-up after 300 ms and the
 * wallet reconnect after 800 ms, both sleeping on m_sleeps so onClose can cut them short. Set-up
 * fills the model, starts the engine, reads the user key, starts polling and fires sync, which
 * reloads services through wgGetServices; each return to the foreground runs sync again. Most data
 * lives in HomeModel, whose signals are passed on; the controller adds the shown-device slice, the
 * loading flag, the wallet and version fields.
 */
#include "app/modules/home/mobile_home_controller.h"

#include "app/base/config/app_config.h"
#include "app/base/config/endpoints.h"
#include "app/base/platform/os_kind.h"
#include "app/base/platform/platform.h"
#include "app/base/stores/settings_store.h"
#include "app/base/stores/storage_utils.h"
#include "app/base/utils/app_startup.h"
#include "app/base/utils/app_utils.h"
#include "app/base/utils/file_upload.h"
#include "app/core/accounts/accounts_store.h"
#include "app/core/accounts/user_pub_key.h"
#include "app/core/accounts/wallets.h"
#include "app/core/controllers/init_controller.h"
#include "app/core/controllers/polling_controller.h"
#include "app/core/controllers/tunnel_deps.h"
#include "app/core/controllers/vpn_controller.h"
#include "app/modules/home/home_links.h"
#include "app/modules/screen_support.h"
#include "app/routes/controller_registry.h"
#include "app/routes/navigator.h"
#include "app/wc/roles/wc_wallet.h"
#include "korvex/bridge/korvex.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QUrl>

MobileHomeController::MobileHomeController(QObject* parent) : ScreenController(parent) {
    // Model signals are relayed one to one, except devicesChanged, which goes through showDevices
    // so the slice is recut before the views hear devicesChanged.
    connect(&m_model, &HomeModel::currentDeviceChanged, this, &MobileHomeController::currentDeviceChanged);
    connect(&m_model, &HomeModel::networkServicesChanged, this,
            &MobileHomeController::networkServicesChanged);
    connect(&m_model, &HomeModel::homeServicesChanged, this, &MobileHomeController::homeServicesChanged);
    connect(&m_model, &HomeModel::devicesChanged, this, &MobileHomeController::showDevices);
}

MobileHomeController::~MobileHomeController() {
    // Disconnecting a connection that was never made does nothing, so this also covers platforms
    // where listenState never ran.
    QObject::disconnect(m_stateSubscription);
}

MobileHomeController* MobileHomeController::c() {
    auto& registry = ControllerRegistry::instance();
    // An existing instance wins; otherwise the new one goes to the registry and put's return is
    // what callers get.
    if (auto* found = registry.find<MobileHomeController>())
        return found;
    return registry.put(new MobileHomeController());
}

VpnController* MobileHomeController::vpnController() {
    auto& registry = ControllerRegistry::instance();
    auto* vpn = registry.find<VpnController>();
    if (!vpn)
        vpn = registry.put(new VpnController());
    // The tunnel's own code (tick, device update, logout) reaches the same instance.
    VpnController::setShared(vpn);
    return vpn;
}

void MobileHomeController::onInit() {
    // The cast fails outside a GUI application; then no lifecycle subscription is made and sync
    // runs only from set-up.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this,
                &MobileHomeController::applicationStateChanged);
    StorageUtils::setInterimTest();
    if (AccountsStore* accounts = AccountsStore::shared())
        connect(accounts, &AccountsStore::accountsChanged, this, &MobileHomeController::hasAccountsChanged);
    // Called for its effect: the tunnel controller is registered and shared before set-up or the
    // state listener reach it.
    vpnController();
}

void MobileHomeController::onReady() {
    // Two independent coroutines, not awaited; a close before 300 or 800 ms skips that step.
    delayed(300, 0);
    delayed(800, 1);
}

void MobileHomeController::onClose() {
    // The same platforms on which set-up calls listenState.
    if (Os::isMobile() || Os::isMacOS())
        QObject::disconnect(m_stateSubscription);
    PollingController::instance().stopPolling();
    // Ends pending sleeps on m_sleeps; their callers go on only when the sleep reports it ran its
    // full time.
    m_sleeps.stop();
}

QCoro::Task<void> MobileHomeController::delayed(qint64 ms, int step) {
    // Step 0 is set-up and any other value is the wallet reconnect. onReady starts this without
    // awaiting it, so exceptions are caught and logged only here.
    const bool slept = co_await Platform::clock().sleep(ms, &m_sleeps);
    if (slept) {
        QString error;
        try {
            if (step == 0)
                co_await setup();
            else
                co_await walletReconnect();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        if (!error.isNull())
            tlog::debug(QStringLiteral("home setup error: ") + error);
    }
}

QCoro::Task<void> MobileHomeController::walletReconnect() {
    try {
        co_await WcWallet::walletReconnect();
    } catch (const std::exception& e) {
        tlog::debug(QStringLiteral("walletReconnect error: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> MobileHomeController::setup() {
    // After each co_await the controller may be gone with its route, so members are touched only
    // while self is still set.
    QPointer<MobileHomeController> self(this);
    // Filled before the awaits so the home has its pinned services and devices while the engine
    // starts.
    m_model.loadHomeServices();
    refreshDeviceListData();
    co_await InitController::init();
    if (self && (Os::isMobile() || Os::isMacOS()))
        listenState();
    // The result is only logged; false does not stop set-up.
    const bool initRes = co_await Korvex::instance().initialize();
    tlog::debug(QStringLiteral("initRes: ") + (initRes ? QStringLiteral("true") : QStringLiteral("false")));
    if (self) {
        getCurrentDevice();
        const QString pubKey = co_await Accounts::getUserPubKey();
        if (self) {
            m_userPubKey = pubKey;
            // No stored user key: no address to show (a derivation from nothing would throw).
            m_walletAddress = pubKey.isEmpty() ? QString() : Wallets::walletPubicKeyToAddress(pubKey);
            emit walletAddressChanged();
            // Polling starts only once the user key and address are in place.
            PollingController::instance().startPolling();
            const PackageInfo info = Platform::deviceInfo().packageInfo();
            m_appVersion = info.version;
            m_appBuildNumber = info.buildNumber;
            emit versionChanged();
            // The flag is set before setupEnded so listeners reading setupFinished already see
            // true.
            m_setupFinished = true;
            emit setupEnded();
            sync(); // not awaited
        }
    }
}

QCoro::Task<void> MobileHomeController::sync() {
    // The model decides when to call the loader; wgGetServices supplies the list.
    QCoro::Task<void> refreshing = m_model.refresh([this] { return wgGetServices(); });
    co_await refreshing;
}

void MobileHomeController::applicationStateChanged(Qt::ApplicationState state) {
    // Only a transition into the active state counts: inactive to active runs sync, active to
    // active does not. m_appState starts active, so the first activation after launch is covered
    // by set-up's own sync.
    const bool resumed = state == Qt::ApplicationActive && m_appState != Qt::ApplicationActive;
    m_appState = state;
    if (resumed)
        sync(); // runs to its end on its own; the next resume starts another
}

void MobileHomeController::getCurrentDevice() {
    m_model.loadCurrentDevice();
    // Logged only when the model has a device of its own.
    if (const std::optional<TeamDevice>& current = m_model.currentDevice())
        tlog::debug(QStringLiteral("current device: ") + QString::fromUtf8(current->toJsonText()));
}

void MobileHomeController::listenState() {
    // Repeated set-ups would otherwise stack one handler per call.
    QObject::disconnect(m_stateSubscription);
    m_stateSubscription = connect(&Korvex::instance(), &Korvex::stateChanged, this, [](int s) {
        tlog::debug(QStringLiteral("listen state: ") + QString::number(s));
        // The handler captures nothing and looks the tunnel controller up on each state.
        vpnController()->applyNativeState(s);
    });
}

void MobileHomeController::refreshDeviceListData() {
    m_model.refreshDevices();
}

void MobileHomeController::showDevices() {
    const QList<TeamDevice>& all = m_model.devices();
    const int limit = deviceLimit();
    // With a phone limit of 4, six devices show the first 4 and three devices show all 3; once
    // expanded, all are shown.
    m_shownDevices = (m_devicesExpanded || all.size() <= limit) ? all : all.mid(0, limit);
    emit devicesChanged();
}

void MobileHomeController::expandDevices() {
    m_devicesExpanded = true;
    // Expansion is kept, so later device updates through showDevices keep the full list.
    m_shownDevices = m_model.devices();
    emit devicesChanged();
}

bool MobileHomeController::showMoreDevices() const {
    // True whenever the shown count reaches the limit while collapsed, so on a phone both 4 and 9
    // devices show More.
    return m_shownDevices.size() >= deviceLimit() && !m_devicesExpanded;
}

int MobileHomeController::deviceLimit() const {
    return AppStartup::isIPad ? 8 : 4;
}

int MobileHomeController::deviceColumns() const {
    return AppStartup::isIPad ? 4 : 2;
}

QCoro::Task<bool> MobileHomeController::wgGetServices() {
    QPointer<MobileHomeController> self(this);
    bool answer = false;
    try {
        // A source that answers without a service list is asked again every 2 seconds, until
        // it has one or the home closes.
        bool again = true;
        bool taken = false;
        // Ends on any answer other than Missing, on a sleep cut short, or when the controller is
        // gone.
        while (again && self) {
            QCoro::Task<HomeModel::ServicesLoad> loading =
                HomeModel::loadServices([](const QString& reply) { tlog::debug(reply); });
            const HomeModel::ServicesLoad load = co_await loading;
            // A refusal keeps the list as it was; only an answer without a list is asked again.
            again = load.kind == HomeModel::ServicesLoad::Missing;
            // Stays false when the loop ends by a cut sleep, so the loading flag and pinned data
            // are left as they were.
            taken = !again;
            if (load.kind == HomeModel::ServicesLoad::Listed && self)
                m_model.setNetworkServices(load.services);
            if (again) {
                // With the controller gone, no scope is passed.
                const bool slept = co_await Platform::clock().sleep(2000, self ? &self->m_sleeps : nullptr);
                again = slept;
            }
        }
        // Reached after a list or a refusal alike, since both end the loop with taken set.
        if (taken && self) {
            setServicesLoading(false);
            m_model.updateHomeServiceData();
        }
        // True also when retries were cut short; false only on an exception.
        answer = true;
    } catch (const std::exception& e) {
        tlog::debug(QStringLiteral("wgGetServices error: ") + QString::fromUtf8(e.what()));
    }
    co_return answer;
}

void MobileHomeController::updateHomeServiceData() {
    m_model.updateHomeServiceData();
}

QCoro::Task<void> MobileHomeController::saveService(int index) {
    co_await m_model.saveService(index, *vpnController());
}

QCoro::Task<void> MobileHomeController::removeService(int index) {
    co_await m_model.removeService(index, *vpnController());
}

bool MobileHomeController::isHomeService(qint64 id) const {
    return m_model.isHomeService(id);
}

void MobileHomeController::togglePin(int index) {
    // Started detached; its errors end in togglePinTask's log.
    Screens::start(togglePinTask(index));
}

QCoro::Task<void> MobileHomeController::togglePinTask(int index) {
    // No value means nothing to do; otherwise the pinned state before the toggle picks removal or
    // saving.
    const std::optional<bool> wasPinned = m_model.togglePin(index);
    if (wasPinned) {
        QString error;
        try {
            if (*wasPinned)
                co_await removeService(index);
            else
                co_await saveService(index);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        if (!error.isNull())
            tlog::debug(QStringLiteral("pin error: ") + error);
    }
}

void MobileHomeController::loadServices() {
    // The guard is taken by value, so the coroutine frame holds its own; the task is not awaited.
    [](QPointer<MobileHomeController> self) -> QCoro::Task<void> {
        if (self)
            co_await self->wgGetServices();
    }(this);
}

void MobileHomeController::controlVPN() {
    vpnController()->controlVPN();
}

void MobileHomeController::openService(const QString& url) {
    Screens::openInBrowser(url);
}

void MobileHomeController::copyConsoleAddress() {
    // The toast is shown even without a clipboard.
    if (QClipboard* clip = QGuiApplication::clipboard())
        clip->setText(consoleAddress());
    Screens::toastKey(QStringLiteral("login_copied"));
}

void MobileHomeController::openUserAccount() {
    Navigator::instance().toNamed(QStringLiteral("/user_account"));
}
void MobileHomeController::openGeneral() {
    Navigator::instance().toNamed(QStringLiteral("/general"));
}
void MobileHomeController::openDiagnosis() {
    Navigator::instance().toNamed(QStringLiteral("/diagnosis"));
}
void MobileHomeController::openConsole() {
    // On other app types the tap does nothing.
    if (isMainDevice())
        Navigator::instance().toNamed(QStringLiteral("/console"));
}
void MobileHomeController::openScan() {
    Navigator::instance().toNamed(QStringLiteral("/scan_code"));
}

void MobileHomeController::openFeedbackMail() {
    Screens::openFeedbackMail();
}

void MobileHomeController::openFaqPage() {
    Screens::openInBrowser(HomeLinks::faqUrl());
}

void MobileHomeController::openTermsOfService() {
    Screens::openTermsOfService();
}
void MobileHomeController::openPrivacyPolicy() {
    Screens::openPrivacyPolicy();
}

void MobileHomeController::sendLogs() {
    Screens::start(FileUpload::sendEmailWithLogFile());
}

void MobileHomeController::homeBuilt() {
    [](QPointer<MobileHomeController> self) -> QCoro::Task<void> {
        const bool slept = co_await Platform::clock().sleep(1000, self ? &self->m_sleeps : nullptr);
        // Only switches the registration on, never off, and only when a settings store exists.
        if (slept && self && AppUtils::settingsStore && !AppUtils::settingsStore->registerQivEnabled())
            AppUtils::settingsStore->setRegisterQivEnabled(true);
    }(this);
}

QVariantMap MobileHomeController::serviceView(const TeamService& s) {
    return HomeModel::serviceView(s);
}

QVariantMap MobileHomeController::currentDeviceVariant() const {
    // An empty map when the model has no device of its own.
    return m_model.currentDevice() ? HomeModel::deviceView(*m_model.currentDevice()) : QVariantMap{};
}

QVariantList MobileHomeController::networkServicesVariant() const {
    return HomeModel::serviceViews(m_model.networkServices());
}

QVariantList MobileHomeController::homeServicesVariant() const {
    return HomeModel::serviceViews(m_model.homeServices());
}

QVariantList MobileHomeController::shownDevicesVariant() const {
    return HomeModel::deviceViews(m_shownDevices);
}

void MobileHomeController::setServicesLoading(bool loading) {
    // Emits only on a real change.
    if (m_servicesLoading == loading)
        return;
    m_servicesLoading = loading;
    emit servicesLoadingChanged();
}

QString MobileHomeController::shortAddressText() const {
    return AppUtils::textOverflow(m_walletAddress);
}

bool MobileHomeController::hasAccounts() const {
    AccountsStore* accounts = AccountsStore::shared();
    // A missing store counts as no accounts.
    return accounts && !accounts->accounts().isEmpty();
}

bool MobileHomeController::isMainDevice() const {
    return AppConfig::appType == AppType::main;
}

QObject* MobileHomeController::vpnObject() const {
    return vpnController();
}

QString MobileHomeController::consoleAddress() const {
    return Endpoints::current().consoleUrl;
}

QString MobileHomeController::ownerNotice() const {
    return HomeLinks::current().ownerNotice;
}
