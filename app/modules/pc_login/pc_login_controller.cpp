/*
 * Drives the desktop login window. `onReady` sizes and shows the window, then one event-loop turn
 * later starts `authenticateUser`, which reads the stored local password and sets the login state.
 * The view's buttons and Enter key then go to `tapLogin` or `tapAuthorized` according to that
 * state. The authorised login is reached only through a static hook that other screens install, so
 * while the hook is empty it stays unavailable.
 */
#include "app/modules/pc_login/pc_login_controller.h"

#include "app/base/stores/storage_utils.h"
#include "app/base/utils/file_logger.h"
#include "app/core/keys/device_keys.h"
#include "app/modules/account/password_rule.h"
#include "app/modules/screen_support.h"
#include "app/routes/navigator.h"
#include "app/ui/window_control.h"

#include <QTimer>
#include <QWindow>

namespace {
// A device-info read that throws counts as no record, so an unreadable record leads to the
// authorised login instead of aborting the check.
bool hasDeviceRecord() {
    try {
        return StorageUtils::getDeviceInfo().has_value();
    } catch (const std::exception&) {
        return false; // a record that does not decode is no record
    }
}
} // namespace

QObject* PcLoginController::window() const {
    return m_window.data();
}

void PcLoginController::setWindow(QObject* window) {
    auto* w = qobject_cast<QWindow*>(window);
    if (w == m_window)
        return;
    m_window = w;
    emit windowChanged();
}

void PcLoginController::onReady() {
    if (m_window) {
        WindowFrame::instance().applySize(m_window, 400, 550);
        WindowFrame::instance().show(m_window);
    }
    // The zero-delay timer lets the window be shown before the password read starts; the timer is
    // tied to this controller, so the call is dropped if the controller is destroyed first.
    QTimer::singleShot(0, this, [this] { Screens::start(authenticateUser()); });
}

QCoro::Task<void> PcLoginController::authenticateUser() {
    // The password read suspends the coroutine; this guard keeps it from touching members if the
    // controller was destroyed meanwhile.
    QPointer<PcLoginController> self(this);
    const QString stored = co_await DeviceKeys::getDeviceLocalPwd();
    if (!self)
        co_return;
    m_storedPassword = stored;
    // Both conditions are needed for the password form; for example, a stored password without a
    // device record still gives `AuthorizedLogin`.
    m_loginState = !stored.isEmpty() && hasDeviceRecord() ? PasswordLogin : AuthorizedLogin;
    emit loginStateChanged();
}

void PcLoginController::tapLogin(const QString& entry) {
    if (entry.isEmpty()) {
        Screens::toastKey(QStringLiteral("login_security_hint"));
        return;
    }
    if (PasswordRule::matches(entry, m_storedPassword)) {
        Screens::offAllToDesktopFrame();
        return;
    }
    Screens::toastKey(QStringLiteral("login_password_error"));
}

bool PcLoginController::authorizedLoginAvailable() const {
    return bool(openDesktopSetPwdPage());
}

void PcLoginController::tapAuthorized() {
    const auto& open = openDesktopSetPwdPage();
    if (!open) {
        fLogger().e(QStringLiteral("PcLoginView: the authorised login is not installed"));
        qWarning("PcLoginView: the authorised login is not installed");
        return;
    }
    Screens::start(open());
}

void PcLoginController::pressEnter(const QString& entry) {
    if (m_loginState == PasswordLogin)
        tapLogin(entry);
    else if (m_loginState == AuthorizedLogin)
        tapAuthorized();
}

std::function<QCoro::Task<void>()>& PcLoginController::openDesktopSetPwdPage() {
    static std::function<QCoro::Task<void>()> hook;
    return hook;
}
