#pragma once

#include "app/routes/screen_controller.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>

class QWindow;

// "/pc_login": the desktop login window. Once the window has drawn its first frame it is sized
// to 400 x 550 (also its minimum) and shown; one event-loop turn later the stored local password
// and device record decide the form: the password login, or the authorised login of a new device.
class PcLoginController : public ScreenController {
    Q_OBJECT
    // 0 not yet checked (nothing is shown), 1 password login, 2 authorised login.
    Q_PROPERTY(int loginState READ loginState NOTIFY loginStateChanged)
    // Whether the authorised-login screens are installed (their button is disabled until then).
    Q_PROPERTY(bool authorizedLoginAvailable READ authorizedLoginAvailable CONSTANT)
    // The window the page stands in (the view sets it).
    Q_PROPERTY(QObject* window READ window WRITE setWindow NOTIFY windowChanged)
public:
    enum LoginState { Unchecked = 0, PasswordLogin = 1, AuthorizedLogin = 2 };

    using ScreenController::ScreenController;

    int loginState() const { return m_loginState; }
    bool authorizedLoginAvailable() const;
    QObject* window() const;
    void setWindow(QObject* window);

    void onReady() override;
    // Login state 1 when a local password and this device's record are stored, else 2. Unlike
    // the start-up router it does not compare the device key pair.
    QCoro::Task<void> authenticateUser();

    // Empty: "login_security_hint"; equal to the stored local password: the desktop main frame
    // replaces every page; else "login_password_error". The field keeps its text.
    Q_INVOKABLE void tapLogin(const QString& entry);
    // Opens the authorised login of a new device over the login window.
    Q_INVOKABLE void tapAuthorized();
    // Enter or numpad Enter on the page: the login of the current state; nothing in state 0.
    Q_INVOKABLE void pressEnter(const QString& entry);

    // Opens the desktop set-password page of the authorised login over the login window and
    // finishes when it is closed. Installed by the authorised-login screens; while it is empty
    // the authorised login stays disabled.
    static std::function<QCoro::Task<void>()>& openDesktopSetPwdPage();

Q_SIGNALS:
    void loginStateChanged();
    void windowChanged();

private:
    QPointer<QWindow> m_window;
    int m_loginState = Unchecked;
    QString m_storedPassword;
};
