#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

// The clean-ups of logout that belong to other areas. Each area installs its hook at start-up;
// an unset hook is skipped.
struct LogoutHooks {
    // The signing gateway deletes its stored credentials (secure entries and its preferences).
    std::function<QCoro::Task<void>()> clearSigningCredentials;
    // The in-memory account list is emptied.
    std::function<void()> clearAccounts;
    // The WalletConnect wallet-role client cache is emptied.
    std::function<QCoro::Task<void>()> clearWalletConnect;
    // Stops the tunnel. `enginePort` and `authKey` are the values stored before the wipe (0 and ""
    // when none were stored); the Windows and macOS path sends the engine's close request with them.
    std::function<QCoro::Task<void>(int enginePort, QString authKey)> stopTunnel;
    // Replaces every page by the first screen (onboarding on phones, "/pc_login" on desktops).
    std::function<void()> navigateToFirstScreen;

    static LogoutHooks& instance();
};

// Wipes all local data: the signing gateway's credentials, the whole secure store, the account list,
// the credentials once more, all preferences and the WalletConnect cache, in this order. Failures
// of the single steps are ignored.
QCoro::Task<void> clearCacheData();

// `clearCacheData`, then the tunnel stop (a failure is reported as "logout e: " + the error on the
// debug output and otherwise ignored), then the navigation to the first screen.
QCoro::Task<void> logout();
