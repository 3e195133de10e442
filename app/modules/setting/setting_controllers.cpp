/*
 * Controllers behind the desktop settings tab. The shell maps a sub-tab index to its view URL,
 * returning nothing for views absent from the resources. The account controller reads the address
 * from the registered home controller, falls back to the desktop frame's copy, and relays both
 * objects' change signals. The about controller formats the version line and forwards link taps to
 * the shared screen helpers. The general controller loads its values in one coroutine, then stores
 * each change the view makes; a single `changed` signal notifies every one of its properties.
 */
#include "app/modules/setting/setting_controllers.h"

#include "app/base/platform/platform.h"
#include "app/base/stores/storage_utils.h"
#include "app/base/utils/app_utils.h"
#include "app/base/utils/file_logger.h"
#include "app/core/controllers/data_source.h"
#include "app/core/languages/translations.h"
#include "app/core/theme/app_theme.h"
#include "app/modules/home/home_links.h"
#include "app/modules/pc_home/pc_home_controller.h"
#include "app/modules/screen_support.h"
#include "app/routes/controller_registry.h"
#include "app/ui/desktop_tab_controller.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>

// ---- shell

namespace {
// Indexed by the tab index, so this order must match `tabKeys` and `known()`: 0 account, 1
// general, 2 diagnosis, 3 about.
const char* const kSubTabViews[4] = {"setting/PcAccountView", "setting/PcGeneralView",
                                     "setting/PcDiagnosisView", "setting/PcAboutView"};
}

void PcSettingShell::setTabIndex(int index) {
    if (index == m_index)
        return;
    m_index = index;
    emit tabIndexChanged();
}

QStringList PcSettingShell::tabKeys() const {
    return {QStringLiteral("account"), QStringLiteral("set_general"), QStringLiteral("home_diagnosis"),
            QStringLiteral("set_about")};
}

QUrl PcSettingShell::pageOf(int index) {
    // Guards the four-entry array; for example, -1 or 4 yields an empty URL.
    if (index < 0 || index > 3)
        return {};
    const QUrl url = Screens::page(QString::fromLatin1(kSubTabViews[index]));
    // A sub-tab whose view is not part of this build shows nothing.
    if (!QFile::exists(QLatin1Char(':') + url.path()))
        return {};
    return url;
}

// ---- account

PcAccountController::PcAccountController(QObject* parent) : QObject(parent) {
    connect(&DesktopTabController::instance(), &DesktopTabController::walletAddressChanged, this,
            &PcAccountController::walletAddressChanged);
    // The home controller is looked up here only to connect its signal; `walletAddress()` looks it
    // up again on every read.
    if (PcHomeController* home = homeController())
        connect(home, &PcHomeController::walletAddressChanged, this,
                &PcAccountController::walletAddressChanged);
}

PcHomeController* PcAccountController::homeController() const {
    // The desktop home controller, registered by the frame when it opens.
    return ControllerRegistry::instance().find<PcHomeController>();
}

QString PcAccountController::walletAddress() const {
    if (PcHomeController* home = homeController())
        return home->walletAddress();
    return DesktopTabController::instance().walletAddress();
}

QString PcAccountController::shortAddress() const {
    return AppUtils::textOverflow(walletAddress());
}

void PcAccountController::copyAddress() {
    // The toast is shown even when no clipboard is available.
    if (QClipboard* c = QGuiApplication::clipboard())
        c->setText(walletAddress());
    Screens::toastKey(QStringLiteral("login_copied"));
}

// ---- about

PcAboutController::PcAboutController(QObject* parent) : QObject(parent) {}

void PcAboutController::readPackage() {
    const PackageInfo info = Platform::deviceInfo().packageInfo();
    m_version = info.version;
    m_build = info.buildNumber;
    emit packageRead();
}

QString PcAboutController::aboutText(const QString& version, const QString& build) {
    // Example: version "1.2.0" and build "15" give "Plovera 1.2.0(15)", with no space before the
    // parenthesis.
    return QStringLiteral("Plovera ") + version + QLatin1Char('(') + build + QLatin1Char(')');
}

QString PcAboutController::noticeLine() const {
    return HomeLinks::current().ownerNotice;
}

void PcAboutController::openFeedbackMail() {
    Screens::openFeedbackMail();
}

void PcAboutController::openTermsOfService() {
    Screens::openTermsOfService();
}

void PcAboutController::openPrivacyPolicy() {
    Screens::openPrivacyPolicy();
}

// ---- proxy switches

ProxySwitches ProxySwitches::stored() {
    return {StorageUtils::getVpnProxy(), StorageUtils::getSockProxy(), StorageUtils::getHttpProxy()};
}

void ProxySwitches::tap(Switch which) {
    switch (which) {
    case Switch::Vpn:
        vpn = !vpn;
        StorageUtils::setVpnProxy(vpn);
        // Turning VPN on clears both proxies; turning it off leaves them untouched. Example: with
        // Socks and HTTP on, a VPN tap stores VPN true, then Socks false, then HTTP false.
        if (vpn && socks) {
            socks = false;
            StorageUtils::setSockProxy(false);
        }
        if (vpn && http) {
            http = false;
            StorageUtils::setHttpProxy(false);
        }
        break;
    case Switch::Socks:
        socks = !socks;
        StorageUtils::setSockProxy(socks);
        // Only VPN is cleared, so Socks and HTTP can stay on together.
        if (socks && vpn) {
            vpn = false;
            StorageUtils::setVpnProxy(false);
        }
        break;
    case Switch::Http:
        http = !http;
        StorageUtils::setHttpProxy(http);
        if (http && vpn) {
            vpn = false;
            StorageUtils::setVpnProxy(false);
        }
        break;
    }
}

// ---- general

PcGeneralController::PcGeneralController(QObject* parent) : QObject(parent) {}

QVariant PcGeneralController::usedDerpId() const {
    return m_usedDerp ? QVariant::fromValue(m_usedDerp->id) : QVariant();
}

void PcGeneralController::start() {
    // The guarded pointer lets the coroutine see that the controller was destroyed while it was
    // awaiting.
    Screens::start(init(QPointer<PcGeneralController>(this)));
}

QCoro::Task<void> PcGeneralController::init(QPointer<PcGeneralController> self) {
    if (!self)
        co_return;
    LaunchAtLogin* launch = Platform::launchAtLogin();
    // A platform without launch-at-login support reads as off.
    self->m_launchAtLogin = launch && launch->isEnabled();
    self->m_proxy = ProxySwitches::stored();
    // Cleared before the relay read, so a failed read leaves no relay marked as in use.
    self->m_usedDerp.reset();
    // This first signal shows the switches at once, before the relays arrive, while `loaded` is
    // still false.
    emit self->changed();

    QList<Derp> derps;
    bool derpsRead = false;
    try {
        const QList<Derp> answered = co_await DataSource::getDerps();
        derps = answered;
        derpsRead = true;
    } catch (const std::exception& e) {
        // The engine cannot be reached: the relay select stays empty.
        fLogger().w(QStringLiteral("getDerps e: ") + QString::fromUtf8(e.what()));
    }
    // The view may have dropped the controller during the await, and every later line dereferences
    // `self`.
    if (!self)
        co_return;
    // On a failed read, the relay lists keep their previous contents, which are empty for a new
    // controller.
    if (derpsRead)
        self->setDerps(derps);

    // With no stored language, the code stays as it was ("default" for a new controller).
    if (const std::optional<Language> stored = Translations::getLanguage())
        self->m_languageCode = stored->languageCode;
    self->m_languageMenuItems.clear();
    for (const Language& l : languageList())
        self->m_languageMenuItems << QVariantMap{{QStringLiteral("title"), l.title},
                                                 {QStringLiteral("value"), l.languageCode}};
    self->m_themeIndex = AppTheme::getTheme();
    self->fillThemeItems();
    // Set only here, after the relay read has either succeeded or failed.
    self->m_loaded = true;
    emit self->changed();
}

void PcGeneralController::setDerps(const QList<Derp>& derps) {
    m_derpItems = derps;
    fLogger().i(QStringLiteral("derpItems.length == ") + QString::number(derps.size()));
    m_derpMenuItems.clear();
    for (const Derp& d : derps) {
        // A later entry with `isUsed` 1 overwrites an earlier one, so the last such entry wins.
        if (d.isUsed == 1)
            m_usedDerp = d;
        m_derpMenuItems << QVariantMap{{QStringLiteral("title"), d.regionName},
                                       {QStringLiteral("value"), QVariant::fromValue(d.id)}};
    }
}

void PcGeneralController::fillThemeItems() {
    m_themeMenuItems.clear();
    for (const QVariant& v : AppTheme::instance().themeList()) {
        const QVariantMap theme = v.toMap();
        // Each theme keeps only its title and its `themeType`, renamed for the select's
        // title/value pair.
        m_themeMenuItems << QVariantMap{{QStringLiteral("title"), theme.value(QStringLiteral("title"))},
                                        {QStringLiteral("value"), theme.value(QStringLiteral("themeType"))}};
    }
}

void PcGeneralController::tap(ProxySwitches::Switch which) {
    m_proxy.tap(which);
    emit changed();
}

void PcGeneralController::setAutoLaunchConfig(bool enabled) {
    // The new value is shown before the platform is asked, and it stays whatever the platform
    // answers.
    m_launchAtLogin = enabled;
    emit changed();
    if (LaunchAtLogin* launch = Platform::launchAtLogin()) {
        // A refusal is not reported: the box keeps the new value.
        if (enabled)
            (void)launch->enable();
        else
            (void)launch->disable();
    }
}

void PcGeneralController::changeLocale(const QString& languageCode) {
    std::optional<Language> chosen;
    // An unknown code changes nothing and emits no signal.
    for (const Language& l : languageList())
        if (l.languageCode == languageCode) {
            chosen = l;
            break;
        }
    if (!chosen)
        return;
    m_languageCode = chosen->languageCode;
    // Removing the stored choice makes `getLanguage` return nothing, so a later `init` keeps
    // "default".
    if (chosen->languageCode == QLatin1String("default")) {
        Translations::instance().updateLocale(Translations::deviceLocale());
        Translations::removeLanguage();
    } else {
        // A language without a country code passes an empty country.
        Translations::instance().updateLocale(chosen->languageCode, chosen->countryCode.value_or(QString()));
        Translations::saveLanguage(*chosen);
    }
    // The theme names follow the new language; the language choices keep their titles.
    fillThemeItems();
    emit changed();
}

void PcGeneralController::changeTheme(int index) {
    m_themeIndex = index;
    AppTheme& theme = AppTheme::instance();
    // Any index other than 0, 1 or 2 changes no mode but is still stored and reported.
    if (index == 0) {
        const bool dark = AppTheme::systemIsDark();
        fLogger().i(QStringLiteral("darkMode == ") +
                    (dark ? QStringLiteral("true") : QStringLiteral("false")));
        theme.setDark(dark);
    } else if (index == 1) {
        theme.setDark(true);
    } else if (index == 2) {
        theme.setDark(false);
    }
    AppTheme::saveTheme(index);
    emit changed();
}
