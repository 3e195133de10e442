#pragma once

#include "app/wc/roles/wc_dapp.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QWindow;

// The authorised login of a new device: it becomes a sub device of the user's network with the
// approval of a main device. The desktop authorised page and the phone's sheet share this
// controller over the pairing state of `AuthMixin`: QR mode shows the pairing URI for the main
// device to scan (its answer arrives over WalletConnect), key mode carries the device key text to
// the main device by hand and takes back the signing key text it made.

// `DesktopSetPwdPage`: the local password of the new desktop device, then the authorised page.
class DesktopSetPwdController : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    using QObject::QObject;
    // The password rule's toast when the entries fail it; else the password is stored as typed and
    // `DesktopAuthorizedPage` opens over the page.
    Q_INVOKABLE void tapAuthorized(const QString& password, const QString& confirmation);
    // Answers whether the password passed and the page was opened.
    QCoro::Task<bool> authorize(QString password, QString confirmation);
};

// The twins' shared state and actions over one `AuthMixin` (the pairing state: this device's key
// pair, the pairing URI and the status line, forwarded as the controller's own properties). Every
// screen opens in QR mode; `start` (from the view's completion) makes the device key pair and the
// first pairing URI.
class AuthorizedLoginController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap keyPair READ keyPair NOTIFY keyPairChanged)
    Q_PROPERTY(QString wcUri READ wcUri NOTIFY wcUriChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool keyMode READ keyMode WRITE setKeyMode NOTIFY keyModeChanged)
    // The paste field's text: the signing key text from the main device. It is kept across modes.
    Q_PROPERTY(QString signText READ signText WRITE setSignText NOTIFY signTextChanged)
public:
    explicit AuthorizedLoginController(QObject* parent = nullptr);

    AuthMixin& mixin() { return m_mixin; }
    QVariantMap keyPair() const { return m_mixin.keyPairMap(); }
    QString keyPairPri() const { return m_mixin.keyPairPri(); }
    QString keyPairPub() const { return m_mixin.keyPairPub(); }
    QString wcUri() const { return m_mixin.wcUri(); }
    QString status() const { return m_mixin.status(); }
    bool keyMode() const { return m_keyMode; }
    void setKeyMode(bool keyMode);
    QString signText() const { return m_signText; }
    void setSignText(const QString& text);

    Q_INVOKABLE void start();
    Q_INVOKABLE void refresh();
    // Copies the device key text to the clipboard and toasts "login_copied"; a failure is toasted.
    Q_INVOKABLE void tapCopyKey();
    QCoro::Task<void> copyKey();
    // The key-mode finish: `subAuthDevice` with the paste field's text and this device's key pair;
    // it toasts its own refusals and failures and opens the home screen on success.
    Q_INVOKABLE void tapAuthorized();
    QCoro::Task<void> authorize();

Q_SIGNALS:
    void keyPairChanged();
    void wcUriChanged();
    void statusChanged();
    void keyModeChanged();
    void signTextChanged();

protected:
    virtual void keyModeSwitched() {}
    virtual void signTextEdited() {}

private:
    AuthMixin m_mixin;
    bool m_keyMode = false;
    QString m_signText;
};

// `DesktopAuthorizedPage`: the twin inside the login window, which key mode makes taller (600, or
// 750 while the paste field holds text) and QR mode gives back its 400 x 550.
class DesktopAuthorizedController : public AuthorizedLoginController {
    Q_OBJECT
    QML_ELEMENT
    // The window the page stands in (the view sets it).
    Q_PROPERTY(QObject* window READ window WRITE setWindow NOTIFY windowChanged)
    // The height key mode last asked of the window.
    Q_PROPERTY(int keyModeHeight READ keyModeHeight NOTIFY keyModeHeightChanged)
public:
    static constexpr int kWidth = 400;
    static constexpr int kQrHeight = 550;
    static constexpr int kKeyHeight = 600;
    static constexpr int kKeyHeightWithText = 750;

    using AuthorizedLoginController::AuthorizedLoginController;

    QObject* window() const;
    void setWindow(QObject* window);
    int keyModeHeight() const { return m_height; }

Q_SIGNALS:
    void windowChanged();
    void keyModeHeightChanged();

protected:
    void keyModeSwitched() override;
    void signTextEdited() override;

private:
    int wantedHeight() const;
    void rememberHeight(int height);

    QPointer<QWindow> m_window;
    int m_height = kKeyHeight;
};
