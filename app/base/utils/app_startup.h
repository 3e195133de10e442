#pragma once

#include "app/base/config/app_config.h"
#include "app/base/platform/preferences_recovery.h"

#include <QCoroTask>
#include <QString>

// The start-up steps of the core (the toolkit and window steps live with the executable).
namespace AppStartup {

// Set by step 5.3 on iOS when the device model, lower-cased, is "ipad"; false everywhere else.
extern bool isIPad;

// Installs the real platform facilities: preferences in `preferencesFile` (INI) and the system
// keychain as the secure store.
// A preferences file that cannot be written is logged once the file log is open
// (`reportStartupProblems`) and shown to the user once, when the screens are up
// (`takeUnshownProblem` answers true the first time only).
// A preferences file that cannot be read is first kept aside (`PreferencesRecovery`); the start-up
// router tells the user and wipes the secure store (`preferencesFinding`).
void installRealPlatform(const QString& preferencesFile);
// What start-up found wrong with the real platform (empty when nothing).
QString preferencesProblem();
// The preferences file of the real platform (empty when none was installed) and what was found in
// it before it was opened.
QString preferencesFile();
PreferencesRecovery::Finding preferencesFinding();
// Forgets the preferences file and its finding (tests that install the real platform).
void forgetRealPlatform();
void reportStartupProblems();
bool takeUnshownProblem();

// Step 2: the installed application's name.
QString readAppName();
// Step 3: registers the application and its executable with the launch-at-login facility (none on
// Android and iOS).
void registerLaunchAtLogin(const QString& appName, const QString& executablePath);

// Steps 5.1-5.7 one by one.
void silenceDebugOutput();
void detectIPad();
void loadStoredConfig();
QCoro::Task<void> openFileLog();
void logEnvironment();
// Reads the engine port and makes sure an engine auth key exists; logs "port: <port>" (never the
// key).
void logEnginePort();

// Steps 6.1-6.4 and 6.9: `AppConfig`, its network settings (also logged to the debug output), the
// secure store and `SettingsStore`.
void buildConfig();
void buildNetworkInfo();
void buildSecureStore();
void buildSettingsStore();

// The chain network settings as a multi-line text.
QString backendInfoText(const NetworkInfo& info);

} // namespace AppStartup
