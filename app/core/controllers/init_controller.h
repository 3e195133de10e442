#pragma once

#include <QCoroTask>
#include <QString>

// Starts the outside engine when its local API does not answer yet, and manages the macOS
// privileged helper. Holds no state: what a start changes lives in the preferences (engine port
// and auth key).
class InitController {
public:
    InitController() = delete;

    static const QString hostsDirectory; // "C:\Windows\System32\drivers\etc\"
    static const QString hostsPath;      // "C:\Windows\System32\drivers\etc\hosts"

    // The engine start of the home screens: on Windows the hosts-file check first; then the
    // engine on every system but iOS (which starts it at the first connect).
    static QCoro::Task<void> init();
    // True when the engine answers or was started; false when it reported an error text (shown
    // as a toast). A start renews the engine port and auth key before asking the engine.
    static QCoro::Task<bool> runEngine();
    // Starts the engine when it does not answer, then waits 4 seconds; on macOS a start that
    // still does not answer uninstalls the helper by script (unless told not to).
    static QCoro::Task<bool> restartEngineIfNeed(bool uninstallIfFailed = true);
    // Windows: makes sure the system hosts file exists.
    static QCoro::Task<void> hostsFileIsExist();
    // macOS: the helper's version ("" when not installed); "" elsewhere.
    static QCoro::Task<QString> helperVersion();
    // macOS: uninstall, then install, answering the install's result; true elsewhere.
    static QCoro::Task<bool> helperReset();
};
