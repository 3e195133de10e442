/*
 * Implements the authorised-login controllers. The desktop set-password step checks the rule,
 * stores the local password and opens the authorised page. The twin controller forwards its
 * AuthMixin's key-pair, URI and status signals, copies the device key and authorises with a pasted
 * key text. The desktop page's controller sizes its window whenever the key mode switches or the
 * sign text is edited. Taps start coroutines through Screens::start, passing a QPointer that is
 * checked before the work begins.
 */
#include "app/modules/account/authorized_login.h"

#include "app/base/utils/app_utils.h"
#include "app/core/keys/device_keys.h"
#include "app/core/registration/registration.h"
#include "app/modules/account/password_rule.h"
#include "app/modules/screen_support.h"
#include "app/ui/window_control.h"

#include <QWindow>

// ---- set password

void DesktopSetPwdController::tapAuthorized(const QString& password, const QString& confirmation) {
    Screens::start([](QPointer<DesktopSetPwdController> self, QString p, QString c) -> QCoro::Task<void> {
        // The pointer is checked when the coroutine runs, so a page destroyed in the meantime
        // skips authorize.
        if (self)
            co_await self->authorize(p, c);
    }(this, password, confirmation));
}

QCoro::Task<bool> DesktopSetPwdController::authorize(QString password, QString confirmation) {
    QPointer<DesktopSetPwdController> self(this);
    const QString failure = PasswordRule::check(password, confirmation);
    // opened becomes true only when the rule passed, the password was stored and the controller
    // still exists to push the page.
    bool opened = false;
    if (!failure.isEmpty()) {
        Screens::toastKey(failure);
    } else {
        co_await DeviceKeys::setDeviceLocalPwd(password);
        if (self) {
            Screens::push(QStringLiteral("account/DesktopAuthorizedPage"));
            opened = true;
        }
    }
    co_return opened;
}

// ---- the twins

AuthorizedLoginController::AuthorizedLoginController(QObject* parent) : QObject(parent) {
    // The mixin's signals are forwarded so the view binds to this controller alone.
    connect(&m_mixin, &AuthMixin::keyPairChanged, this, &AuthorizedLoginController::keyPairChanged);
    connect(&m_mixin, &AuthMixin::wcUriChanged, this, &AuthorizedLoginController::wcUriChanged);
    connect(&m_mixin, &AuthMixin::statusChanged, this, &AuthorizedLoginController::statusChanged);
}

void AuthorizedLoginController::setKeyMode(bool keyMode) {
    if (keyMode == m_keyMode)
        return;
    m_keyMode = keyMode;
    Q_EMIT keyModeChanged();
    // The hook runs after the signal, so keyMode() already answers the new value inside it.
    keyModeSwitched();
}

void AuthorizedLoginController::setSignText(const QString& text) {
    if (text == m_signText)
        return;
    m_signText = text;
    Q_EMIT signTextChanged();
    // Likewise, signTextEdited reads the new text through signText().
    signTextEdited();
}

void AuthorizedLoginController::start() {
    m_mixin.startInitWc();
}

void AuthorizedLoginController::refresh() {
    m_mixin.startRefreshWcUri();
}

void AuthorizedLoginController::tapCopyKey() {
    Screens::start([](QPointer<AuthorizedLoginController> self) -> QCoro::Task<void> {
        if (self)
            co_await self->copyKey();
    }(this));
}

QCoro::Task<void> AuthorizedLoginController::copyKey() {
    // The public key is read before the co_await, so the copy uses the key pair as it was when
    // tapped.
    const QString pub = keyPairPub();
    QString failure;
    bool copied = false;
    try {
        co_await Registration::subCopyDeviceInfo(pub);
        copied = true;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // A failed copy is said as such, never as "copied".
    if (copied)
        Screens::toastKey(QStringLiteral("login_copied"));
    else
        AppUtils::showToasts(failure);
}

void AuthorizedLoginController::tapAuthorized() {
    Screens::start([](QPointer<AuthorizedLoginController> self) -> QCoro::Task<void> {
        if (self)
            co_await self->authorize();
    }(this));
}

QCoro::Task<void> AuthorizedLoginController::authorize() {
    // White space and line breaks around a pasted key text are not part of it.
    const QString pasted = m_signText.trimmed();
    const QString pri = keyPairPri();
    const QString pub = keyPairPub();
    co_await Registration::subAuthDevice(pasted, pri, pub);
}

// ---- the desktop page's window

QObject* DesktopAuthorizedController::window() const {
    return m_window.data();
}

void DesktopAuthorizedController::setWindow(QObject* window) {
    auto* w = qobject_cast<QWindow*>(window);
    if (w == m_window)
        return;
    m_window = w;
    Q_EMIT windowChanged();
}

int DesktopAuthorizedController::wantedHeight() const {
    // An empty sign text takes the shorter key height; any text takes the taller one.
    return signText().isEmpty() ? kKeyHeight : kKeyHeightWithText;
}

void DesktopAuthorizedController::rememberHeight(int height) {
    // An unchanged height emits nothing.
    if (height == m_height)
        return;
    m_height = height;
    Q_EMIT keyModeHeightChanged();
}

void DesktopAuthorizedController::keyModeSwitched() {
    // Key mode sets both the minimum and the size to the key height, and records that height even
    // without a window, so later edits compare against it.
    if (keyMode()) {
        const int height = wantedHeight();
        if (m_window) {
            WindowFrame::control().setMinimumSize(m_window, QSize(kWidth, height));
            WindowFrame::control().resize(m_window, QSize(kWidth, height));
            WindowFrame::control().show(m_window);
        }
        rememberHeight(height);
    } else if (m_window) {
        // QR mode uses the fixed QR height and leaves m_height at the last key height.
        WindowFrame::control().setMinimumSize(m_window, QSize(kWidth, kQrHeight));
        WindowFrame::control().resize(m_window, QSize(kWidth, kQrHeight));
        WindowFrame::control().show(m_window);
    }
}

void DesktopAuthorizedController::signTextEdited() {
    if (!keyMode())
        return;
    // Only the size follows the text; the minimum stays what switching to key mode set.
    const int height = wantedHeight();
    // Comparing with the remembered height skips the resize when an edit keeps the text empty or
    // keeps it non-empty.
    if (height == m_height)
        return;
    if (m_window)
        WindowFrame::control().resize(m_window, QSize(kWidth, height));
    rememberHeight(height);
}
