#pragma once

#include "app/base/platform/os_kind.h"
#include "app/routes/screen_controller.h"

#include <QCoroTask>
#include <QString>

// "/start": the splash's controller. Once the splash has drawn its first frame it prepares the
// settings store and the account list, then decides what this installation shows first and
// replaces every page by it.
class RouteController : public ScreenController {
    Q_OBJECT
public:
    using ScreenController::ScreenController;

    // The screen that follows the splash.
    enum class Next { PcLogin, Login, Guide, Onboarding };
    // Desktops always log in through "/pc_login"; a phone opens its unlock page when it is a
    // complete device, else the first-run guide (while it is still to be shown) or onboarding.
    static Next decide(OsKind os, bool authenticated, bool firstGuide);

    void onReady() override;
    // Lost settings, settings, accounts, then the routing; each step is awaited before the next.
    QCoro::Task<void> init();
    // Reads the stored local password, device record and device key pair (creating the pair when
    // none exists), reports what is inconsistent while the interim-test flag is set, and shows the
    // next screen. Answers the screen it chose.
    QCoro::Task<Next> performRouting();

    // Preferences that start-up could not read (kept aside): the user is told
    // ("app_settings_unreadable"), then all local data is wiped as logout wipes it. Answers whether
    // that was the case.
    QCoro::Task<bool> recoverLostSettings();

private:
    QCoro::Task<void> initSettings();
    QCoro::Task<void> loadAccounts();
};
