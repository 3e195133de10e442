#pragma once

#include "app/modules/page_session.h"
#include "app/routes/screen_controller.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// `LoginPage`: the phone's unlock screen. The stored password is read once, on creation.
class LoginController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // True when a local password and this device's record exist (the back chevron is hidden then).
    Q_PROPERTY(bool isSetUp READ isSetUp NOTIFY isSetUpChanged)
public:
    explicit LoginController(QObject* parent = nullptr);
    bool isSetUp() const { return m_isSetUp; }
    QCoro::Task<void> authenticateUser();
    // Empty: "login_password_hint"; equal to the stored password: the home route; else
    // "login_password_error". No limit on attempts.
    Q_INVOKABLE void tapLogin(const QString& entry);
Q_SIGNALS:
    void isSetUpChanged();

private:
    QString m_stored;
    bool m_isSetUp = false;
};

// The change of the local password, shared by the phone page "/local_pwd" and the desktop dialog.
// The account's stored credentials are re-sealed under the new password with it, all or nothing.
// Answers whether the new password was stored; every failure toasts and leaves the fields (a change
// that the secure store refused: "login_pwd_not_changed", the old password still holds).
QCoro::Task<bool> changeLocalPassword(QString oldEntry, QString newPassword, QString confirmation);

// `ConfirmPwdBottomSheet` and `DesktopChangeDialog`: the checks behind the sheet's and the dialog's
// buttons.
class ConfirmPwdController : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    using QObject::QObject;
    // Empty: "account_pwd_empty"; equal to the stored password: `confirmed` (the sheet runs its
    // action and closes); else "account_pwd_wrong".
    Q_INVOKABLE void confirm(const QString& entry);
    QCoro::Task<bool> confirmFlow(QString entry);
    Q_INVOKABLE void changePwd(const QString& oldEntry, const QString& newPassword,
                               const QString& confirmation);
Q_SIGNALS:
    void confirmed();
    void changed();
};

// One opening of the passcode page: answers the passcode, or nothing when cancelled.
using PasscodePromptSession = PageSession;

// `PasswordPromptPage`: the six-digit passcode in set-up mode (two equal entries are saved) or
// verify mode (the entry must equal the stored passcode), with biometric unlock.
class PasscodePromptController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool setUp READ setUp WRITE setSetUp NOTIFY modeChanged)
    Q_PROPERTY(QString message READ message NOTIFY modeChanged)
    Q_PROPERTY(QString title READ title NOTIFY entriesChanged)
    // Keys the entry view: every increase starts a fresh, empty entry.
    Q_PROPERTY(int attempts READ attempts NOTIFY entriesChanged)
    Q_PROPERTY(QString entry READ entry NOTIFY entryChanged)
    // The opening that waits for the result (none when the page was pushed by hand).
    Q_PROPERTY(QObject* session READ session WRITE setSession NOTIFY modeChanged)
public:
    // The title's key: "输入密码以签名授权" in Chinese.
    static inline const char* const PageTitleKey = "passcode_title";
    // The keys of the other texts ("Confirm your passcode", "Provide passcode that we will use to
    // secure your account data" and "Passcodes didn't match, please try again" in English).
    static inline const char* const ConfirmTitleKey = "passcode_confirm_title";
    static inline const char* const SetUpMessageKey = "passcode_setup_tip";
    static inline const char* const MismatchTextKey = "passcode_mismatch";

    explicit PasscodePromptController(QObject* parent = nullptr);
    // A page that goes away unanswered answers nothing.
    ~PasscodePromptController() override;
    QObject* session() const { return m_session; }
    void setSession(QObject* session);
    bool setUp() const { return m_setUp; }
    void setSetUp(bool on);
    QString message() const;
    QString title() const;
    int attempts() const { return m_attempts; }
    QString entry() const { return m_entry; }
    QStringList entries() const { return m_entries; }

    // The keypad: digits, backspace, and the entry is handed over at the sixth digit.
    Q_INVOKABLE void typeDigit(int digit);
    Q_INVOKABLE void backspace();
    Q_INVOKABLE void cancel();
    // When the page's state is created: biometric unlock when available and switched on.
    Q_INVOKABLE void runBiometricsCheck();
    QCoro::Task<void> biometricsCheck();
    QCoro::Task<void> submit(QString entry);

    // Opens the page over the current one and answers the passcode, or none when the user left.
    static QCoro::Task<std::optional<QString>> promptPassword();

Q_SIGNALS:
    void modeChanged();
    void entriesChanged();
    void entryChanged();
    // The page closes with `result` (`hasResult` false: left by "Cancel" or back).
    void finished(const QString& result, bool hasResult);
    // The snack bar "Passcodes didn't match, please try again" for 4 seconds.
    void showSnackBar(const QString& text);

private:
    QCoro::Task<void> onPasscodeSubmit(QString entry);
    QCoro::Task<void> onSetUpPasscodeSubmit(QString entry);
    void showPasscodeError();
    void close(const QString& result, bool hasResult);

    QPointer<PasscodePromptSession> m_session;
    bool m_setUp = false;
    bool m_closed = false;
    int m_attempts = 0;
    QStringList m_entries;
    QString m_entry;
};
