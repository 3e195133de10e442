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
#include "app/core/controllers/devices_controller.h"
#include "app/core/controllers/dns_controller.h"
#include "app/core/controllers/init_controller.h"
#include "app/core/controllers/polling_controller.h"
#include "app/core/controllers/team_controller.h"
#include "app/core/controllers/tunnel_deps.h"
#include "app/core/controllers/vpn_controller.h"
#include "app/modules/home/home_links.h"
#include "app/modules/screen_support.h"
#include "app/routes/controller_registry.h"
#include "app/routes/navigator.h"
#include "app/wc/roles/wc_wallet.h"
#include "korvex/korvex.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QPointer>
#include <QUrl>

namespace {

// The protocols and systems with a drawing of their own; others get the generic one.
const QStringList drawnProtocols{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("tcp"),
                                 QStringLiteral("udp"),  QStringLiteral("ssh"),   QStringLiteral("rdp")};
const QStringList drawnPlatforms{QStringLiteral("android"), QStringLiteral("ios"), QStringLiteral("windows"),
                                 QStringLiteral("macos"), QStringLiteral("linux")};

QString protocolOf(const TeamService& s) {
    return s.protocol.value_or(QString()).toLower();
}

// Every entry whose id equals `id` leaves `list`.
void removeId(QList<TeamService>& list, qint64 id) {
    list.removeIf([id](const TeamService& s) { return s.id == id; });
}

} // namespace

MobileHomeController::MobileHomeController(QObject* parent) : ScreenController(parent) {}

MobileHomeController::~MobileHomeController() {
    QObject::disconnect(m_stateSubscription);
}

MobileHomeController* MobileHomeController::c() {
    auto& registry = ControllerRegistry::instance();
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
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this,
                &MobileHomeController::applicationStateChanged);
    StorageUtils::setInterimTest();
    if (AccountsStore* accounts = AccountsStore::shared())
        connect(accounts, &AccountsStore::accountsChanged, this, &MobileHomeController::hasAccountsChanged);
    vpnController();
}

void MobileHomeController::onReady() {
    delayed(300, 0);
    delayed(800, 1);
}

void MobileHomeController::onClose() {
    if (Os::isMobile() || Os::isMacOS())
        QObject::disconnect(m_stateSubscription);
    PollingController::instance().stopPolling();
    m_sleeps.stop();
}

QCoro::Task<void> MobileHomeController::delayed(qint64 ms, int step) {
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
    QPointer<MobileHomeController> self(this);
    setHomeServices(StorageUtils::getHomeServices());
    refreshDeviceListData();
    co_await InitController::init();
    if (self && (Os::isMobile() || Os::isMacOS()))
        listenState();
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
            PollingController::instance().startPolling();
            const PackageInfo info = Platform::deviceInfo().packageInfo();
            m_appVersion = info.version;
            m_appBuildNumber = info.buildNumber;
            emit versionChanged();
            m_setupFinished = true;
            emit setupEnded();
            sync(); // not awaited
        }
    }
}

QCoro::Task<void> MobileHomeController::sync() {
    QPointer<MobileHomeController> self(this);
    if (TunnelDeps::hooks().startVrekSync)
        TunnelDeps::hooks().startVrekSync(); // not awaited
    co_await DevicesController::updateDevices();
    if (self) {
        refreshDeviceListData();
        co_await wgGetServices();
    }
}

void MobileHomeController::applicationStateChanged(Qt::ApplicationState state) {
    const bool resumed = state == Qt::ApplicationActive && m_appState != Qt::ApplicationActive;
    m_appState = state;
    if (resumed)
        sync(); // runs to its end on its own; the next resume starts another
}

void MobileHomeController::getCurrentDevice() {
    try {
        if (std::optional<TeamDevice> stored = StorageUtils::getDeviceInfo()) {
            m_currentDevice = stored;
            emit currentDeviceChanged();
        }
    } catch (const std::exception& e) {
        tlog::debug(QStringLiteral("current device error: ") + QString::fromUtf8(e.what()));
    }
    if (m_currentDevice)
        tlog::debug(QStringLiteral("current device: ") + QString::fromUtf8(m_currentDevice->toJsonText()));
}

void MobileHomeController::listenState() {
    QObject::disconnect(m_stateSubscription);
    m_stateSubscription = connect(&Korvex::instance(), &Korvex::stateChanged, this, [](int s) {
        tlog::debug(QStringLiteral("listen state: ") + QString::number(s));
        vpnController()->applyNativeState(s);
    });
}

void MobileHomeController::refreshDeviceListData() {
    QList<TeamDevice> stored;
    std::optional<TeamDevice> own;
    try {
        stored = StorageUtils::getDeviceList();
        own = StorageUtils::getDeviceInfo();
    } catch (const std::exception& e) {
        tlog::debug(QStringLiteral("refreshDeviceListData error: ") + QString::fromUtf8(e.what()));
        return;
    }
    if (!own || stored.isEmpty())
        return;
    m_currentDevice = own;
    emit currentDeviceChanged();
    QList<TeamDevice> ordered{*own};
    for (const TeamDevice& d : stored)
        if (d.active == 1 && d.pubkey != own->pubkey)
            ordered << d;
    for (const TeamDevice& d : stored)
        if (d.active != 1 && d.pubkey != own->pubkey)
            ordered << d;
    m_allDevices = ordered;
    const int limit = deviceLimit();
    m_shownDevices =
        (m_devicesExpanded || m_allDevices.size() <= limit) ? m_allDevices : m_allDevices.mid(0, limit);
    emit devicesChanged();
}

void MobileHomeController::expandDevices() {
    m_devicesExpanded = true;
    m_shownDevices = m_allDevices;
    emit devicesChanged();
}

bool MobileHomeController::showMoreDevices() const {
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
        while (again && self) {
            again = false;
            const bool apiSource = co_await AppUtils::isApiSource();
            if (apiSource) {
                const std::optional<TeamInfo> info = co_await TeamController::getTeamInfo();
                if (!info || !info->services)
                    again = true;
                else if (self) {
                    setNetworkServices(*info->services);
                    taken = true;
                }
            } else {
                const ApiReply reply = co_await TunnelDeps::engine().get(QStringLiteral("/config/services"));
                tlog::debug(QStringLiteral("getServices: ") + reply.toText());
                if (!reply.ok()) {
                    tlog::toast(reply.msg.value_or(QStringLiteral("error")));
                    taken = true; // the list stays as it was
                } else if (!reply.data) {
                    again = true;
                } else if (self) {
                    QList<TeamService> list;
                    for (const QJsonValue& v : reply.data->toArray())
                        list << TeamService::fromJson(v.toObject());
                    setNetworkServices(list);
                    taken = true;
                }
            }
            if (again) {
                const bool slept = co_await Platform::clock().sleep(2000, self ? &self->m_sleeps : nullptr);
                again = slept;
            }
        }
        if (taken && self) {
            setServicesLoading(false);
            updateHomeServiceData();
        }
        answer = true;
    } catch (const std::exception& e) {
        tlog::debug(QStringLiteral("wgGetServices error: ") + QString::fromUtf8(e.what()));
    }
    co_return answer;
}

void MobileHomeController::updateHomeServiceData() {
    if (m_homeServices.isEmpty())
        return;
    QList<TeamService> copy = StorageUtils::servicesFromJson(StorageUtils::servicesToJson(m_homeServices));
    for (const TeamService& pinned : m_homeServices) {
        const auto match = std::find_if(m_networkServices.cbegin(), m_networkServices.cend(),
                                        [&](const TeamService& s) { return s.id == pinned.id; });
        if (match == m_networkServices.cend()) {
            removeId(copy, pinned.id);
            continue;
        }
        for (TeamService& entry : copy)
            if (entry.id == pinned.id)
                entry = *match;
    }
    setHomeServices(copy);
    StorageUtils::saveHomeServices(m_homeServices);
}

QCoro::Task<void> MobileHomeController::saveService(int index) {
    if (index >= 0 && index < m_networkServices.size()) {
        QList<TeamService> dns = StorageUtils::getDnsServices();
        dns << m_networkServices.at(index);
        StorageUtils::saveDnsServices(dns);
        if (vpnController()->connected())
            co_await DnsController::setDNS();
    }
}

QCoro::Task<void> MobileHomeController::removeService(int index) {
    if (index >= 0 && index < m_networkServices.size()) {
        QList<TeamService> dns = StorageUtils::getDnsServices();
        removeId(dns, m_networkServices.at(index).id);
        StorageUtils::saveDnsServices(dns);
        if (vpnController()->connected())
            co_await DnsController::setDNS();
    }
}

bool MobileHomeController::isHomeService(qint64 id) const {
    return std::any_of(m_homeServices.cbegin(), m_homeServices.cend(),
                       [id](const TeamService& s) { return s.id == id; });
}

void MobileHomeController::togglePin(int index) {
    Screens::start(togglePinTask(index));
}

QCoro::Task<void> MobileHomeController::togglePinTask(int index) {
    if (index >= 0 && index < m_networkServices.size()) {
        const TeamService service = m_networkServices.at(index);
        QList<TeamService> pinned = m_homeServices;
        const bool wasPinned = isHomeService(service.id);
        if (wasPinned)
            removeId(pinned, service.id);
        else
            pinned << service;
        // Both lists are replaced, so every view of them redraws; the pins are saved at once.
        setHomeServices(pinned);
        emit networkServicesChanged();
        StorageUtils::saveHomeServices(m_homeServices);
        QString error;
        try {
            if (wasPinned)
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
    [](QPointer<MobileHomeController> self) -> QCoro::Task<void> {
        if (self)
            co_await self->wgGetServices();
    }(this);
}

void MobileHomeController::controlVPN() {
    vpnController()->controlVPN();
}

void MobileHomeController::openService(const QString& url) {
    try {
        launchInBrowser(url);
    } catch (const std::exception& e) {
        // The sheet has closed; a failed launch is not reported there.
        tlog::debug(QStringLiteral("open service error: ") + QString::fromUtf8(e.what()));
    }
}

void MobileHomeController::copyConsoleAddress() {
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
    try {
        launchInBrowser(HomeLinks::faqUrl());
    } catch (const std::exception& e) {
        tlog::debug(QString::fromUtf8(e.what()));
    }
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
        if (slept && self && AppUtils::settingsStore && !AppUtils::settingsStore->registerQivEnabled())
            AppUtils::settingsStore->setRegisterQivEnabled(true);
    }(this);
}

QString MobileHomeController::serviceAddress(const TeamService& s) {
    return AppUtils::ipPntercept(s.device.ipaddress);
}

QString MobileHomeController::serviceBrowserUrl(const TeamService& s) {
    const QString protocol = protocolOf(s);
    if (!protocol.contains(QLatin1String("http")))
        return {};
    QString url = protocol + QStringLiteral("://") + serviceAddress(s);
    if (s.port)
        url += QLatin1Char(':') + QString::number(*s.port);
    return url;
}

QVariantMap MobileHomeController::serviceView(const TeamService& s) {
    const QString protocol = protocolOf(s);
    QString address = protocol + QLatin1Char(':') + serviceAddress(s);
    if (s.port)
        address += QLatin1Char(':') + QString::number(*s.port);
    const QString icon = drawnProtocols.contains(protocol) ? protocol : QStringLiteral("other");
    return {
        {QStringLiteral("id"), s.id},
        {QStringLiteral("name"), s.name},
        {QStringLiteral("icon"), QStringLiteral("assets/images/service_") + icon + QStringLiteral(".png")},
        {QStringLiteral("addressLine"), address},
        {QStringLiteral("tag"), s.protocol.value_or(QString())},
        {QStringLiteral("browserUrl"), serviceBrowserUrl(s)}};
}

QVariantMap MobileHomeController::deviceView(const TeamDevice& d) {
    const QString platform = d.platform.toLower();
    const QString icon = drawnPlatforms.contains(platform) ? platform : QStringLiteral("other");
    return {{QStringLiteral("name"), d.name},
            {QStringLiteral("ipaddress"), d.ipaddress},
            {QStringLiteral("pubkey"), d.pubkey},
            {QStringLiteral("icon"), QStringLiteral("assets/images/device_") + icon + QStringLiteral(".png")},
            {QStringLiteral("online"), d.active == 1}};
}

QVariantMap MobileHomeController::currentDeviceVariant() const {
    return m_currentDevice ? deviceView(*m_currentDevice) : QVariantMap{};
}

QVariantList MobileHomeController::networkServicesVariant() const {
    QVariantList out;
    for (const TeamService& s : m_networkServices)
        out << serviceView(s);
    return out;
}

QVariantList MobileHomeController::homeServicesVariant() const {
    QVariantList out;
    for (const TeamService& s : m_homeServices)
        out << serviceView(s);
    return out;
}

QVariantList MobileHomeController::shownDevicesVariant() const {
    QVariantList out;
    for (const TeamDevice& d : m_shownDevices)
        out << deviceView(d);
    return out;
}

void MobileHomeController::setHomeServices(QList<TeamService> services) {
    m_homeServices = std::move(services);
    emit homeServicesChanged();
}

void MobileHomeController::setNetworkServices(QList<TeamService> services) {
    m_networkServices = std::move(services);
    emit networkServicesChanged();
}

void MobileHomeController::setServicesLoading(bool loading) {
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
