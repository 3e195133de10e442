/*
 * Implements the core start-up steps as free functions over state kept in this file.
 * installRealPlatform must run first: it records the preferences file, runs recovery on it and
 * keeps both the finding and any write problem. preferencesProblem, preferencesFinding,
 * reportStartupProblems and takeUnshownProblem later read that state. The build steps fill the
 * static members of AppUtils, and buildNetworkInfo dereferences appConfig, so buildConfig must run
 * before it.
 */
#include "app/base/utils/app_startup.h"

#include "app/base/platform/keychain_secure_store.h"
#include "app/base/platform/platform.h"
#include "app/base/stores/config_store.h"
#include "app/base/stores/secure_storage.h"
#include "app/base/stores/settings_store.h"
#include "app/base/stores/storage_utils.h"
#include "app/base/utils/app_utils.h"
#include "app/base/utils/file_logger.h"

#include <QDebug>

namespace AppStartup {

bool isIPad = false;

namespace {
void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}
} // namespace

namespace {
QString g_preferencesProblem;
bool g_problemShown = false;
QString g_preferencesFile;
PreferencesRecovery::Finding g_finding;
} // namespace

void installRealPlatform(const QString& preferencesFile) {
    g_preferencesFile = preferencesFile;
    g_finding = PreferencesRecovery::recover(preferencesFile, QDateTime::currentDateTime());
    // Recovery found the file unreadable and could not move it. An in-memory store is installed
    // instead, so settings changed during this run do not reach that file, and the problem text
    // makes start-up report it.
    if (!g_finding.unreadable.isEmpty() && g_finding.keptAs.isEmpty()) {
        // The unreadable file could not be moved: it is neither read nor written over.
        g_preferencesProblem =
            QStringLiteral("%1 cannot be read and cannot be moved aside").arg(preferencesFile);
        Platform::setPreferences(std::make_shared<MemoryPreferences>());
    } else {
        auto preferences = std::make_shared<SettingsPreferences>(preferencesFile);
        // An empty text means the file can be written. The text is what reportStartupProblems logs
        // and what takeUnshownProblem checks.
        g_preferencesProblem = preferences->problem();
        Platform::setPreferences(preferences);
    }
    Platform::setSecureStore(std::make_shared<KeychainSecureStore>());
}

QString preferencesProblem() {
    return g_preferencesProblem;
}

QString preferencesFile() {
    return g_preferencesFile;
}

PreferencesRecovery::Finding preferencesFinding() {
    return g_finding;
}

// Clears every recorded value, so a later installRealPlatform in the same process starts fresh.
// g_problemShown is reset too, so the next problem can be shown again.
void forgetRealPlatform() {
    g_preferencesFile.clear();
    g_finding = {};
    g_preferencesProblem.clear();
    g_problemShown = false;
}

void reportStartupProblems() {
    if (!g_preferencesProblem.isEmpty())
        fLogger().e(QStringLiteral("preferences are not saved"), g_preferencesProblem);
    // The finding is logged whether or not the file was moved; an empty keptAs is shown as "(not
    // moved)".
    if (!g_finding.unreadable.isEmpty())
        fLogger().e(QStringLiteral("preferences could not be read and were kept aside as ") +
                        (g_finding.keptAs.isEmpty() ? QStringLiteral("(not moved)") : g_finding.keptAs),
                    g_finding.unreadable);
}

// Answers true at most once for each recorded problem. The first call with a non-empty problem
// sets g_problemShown, and later calls answer false until forgetRealPlatform clears it.
bool takeUnshownProblem() {
    if (g_preferencesProblem.isEmpty() || g_problemShown)
        return false;
    g_problemShown = true;
    return true;
}

QString readAppName() {
    return Platform::deviceInfo().packageInfo().appName;
}

void registerLaunchAtLogin(const QString& appName, const QString& executablePath) {
    // A null facility means the platform has none, and the step then does nothing.
    if (LaunchAtLogin* l = Platform::launchAtLogin())
        l->setup(appName, executablePath, {});
}

void silenceDebugOutput() {
    qInstallMessageHandler(dropMessage);
}

void detectIPad() {
    if (Os::isIOS())
        isIPad = Platform::deviceInfo().deviceModel().toLower() == QLatin1String("ipad");
}

void loadStoredConfig() {
    AppConfig::appType = ConfigStore::loadAppType();
    AppConfig::vrekDataDrive = ConfigStore::loadVrekDataDrive();
}

// The problems found by installRealPlatform are logged only after init, because fLogger drops
// every entry while it has no writer.
QCoro::Task<void> openFileLog() {
    co_await fLogger().init();
    reportStartupProblems();
}

void logEnvironment() {
    fLogger().i(QStringLiteral("env: ") + deviceRecordText(Platform::deviceInfo().deviceRecord()));
}

void logEnginePort() {
    const int port = StorageUtils::getLocalHttpPort();
    // The answer is discarded; the call is made so that a key is created and stored when none
    // exists yet.
    StorageUtils::getUUID();
    fLogger().i(QStringLiteral("port: ") + QString::number(port));
}

QString backendInfoText(const NetworkInfo& info) {
    // The arg calls are chained because the two-string overload fills the lowest two remaining
    // placeholders and the number overload fills the lowest one. For example, an LCD port of 1317
    // gives the line "LCD port: 1317".
    return QStringLiteral("Starting app with following info:\n"
                          "bech32 prefix: %1\n"
                          "LCD host: %2\nLCD port: %3\nLCD URL: %4\n"
                          "gRPC host: %5\ngRPC port: %6")
        .arg(info.bech32Prefix, info.lcd.host)
        .arg(info.lcd.port)
        .arg(info.lcd.fullUrl(), info.grpc.host)
        .arg(info.grpc.port);
}

void buildConfig() {
    AppUtils::appConfig = std::make_shared<AppConfig>();
}

void buildNetworkInfo() {
    AppUtils::networkInfo = AppUtils::appConfig->networkInfo();
    qDebug().noquote() << backendInfoText(AppUtils::networkInfo);
}

void buildSecureStore() {
    AppUtils::secureDataStore = &SecureStorage::shared();
}

void buildSettingsStore() {
    // An existing store is kept, so a repeated call does not replace one that was already
    // installed.
    if (!AppUtils::settingsStore)
        AppUtils::settingsStore = std::make_shared<SettingsStore>();
}

} // namespace AppStartup
