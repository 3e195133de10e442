/*
 * Backs the local-password and passcode screens. `LoginController` loads the stored device
 * password when built and checks typed entries against it. `changeLocalPassword` validates a
 * change and re-seals the stored credentials through the accounts gateway. `ConfirmPwdController`
 * wraps both checks for the sheet and the desktop dialog and reports through signals.
 * `PasscodePromptController` is a six-digit keypad in check or set-up mode that finishes the
 * `PasscodePromptSession` that `promptPassword` waits on.
 */
#include "app/modules/account/password_pages.h"

#include "app/base/stores/passcode_store.h"
#include "app/base/stores/settings_store.h"
#include "app/base/stores/storage_utils.h"
#include "app/base/utils/app_utils.h"
#include "app/base/utils/file_logger.h"
#include "app/core/accounts/accounts_store.h"
#include "app/core/keys/device_keys.h"
#include "app/core/languages/translations.h"
#include "app/modules/account/password_rule.h"
#include "app/modules/screen_support.h"
#include "app/routes/navigator.h"

#include <QCoroSignal>

// ---- login

LoginController::LoginController(QObject* parent) : QObject(parent) {
    // The stored password is loaded without waiting; `isSetUp` follows once the read ends.
    Screens::start(authenticateUser());
}

QCoro::Task<void> LoginController::authenticateUser() {
    QPointer<LoginController> self(this);
    const QString stored = co_await DeviceKeys::getDeviceLocalPwd();
    // The page may have been left during the read; nothing is written to a deleted controller.
    if (!self)
        co_return;
    m_stored = stored;
    // The device counts as set up only with both a non-empty stored password and stored device
    // info.
    const bool setUp = !stored.isEmpty() && StorageUtils::getDeviceInfo().has_value();
    if (setUp != m_isSetUp) {
        m_isSetUp = setUp;
        emit isSetUpChanged();
    }
}

void LoginController::tapLogin(const QString& entry) {
    // An empty entry gets the hint, a match replaces every page with the dashboard, and anything
    // else gets the error toast.
    if (entry.isEmpty()) {
        Screens::toastKey(QStringLiteral("login_password_hint"));
        return;
    }
    if (PasswordRule::matches(entry, m_stored)) {
        Navigator::instance().offAllNamed(QStringLiteral("/dashboard"));
        return;
    }
    Screens::toastKey(QStringLiteral("login_password_error"));
}

// ---- change of the local password

QCoro::Task<bool> changeLocalPassword(QString oldEntry, QString newPassword, QString confirmation) {
    // All three fields are required before the stored password is read.
    if (oldEntry.isEmpty() || newPassword.isEmpty() || confirmation.isEmpty()) {
        Screens::toastKey(QStringLiteral("login_security_hint"));
        co_return false;
    }
    const QString stored = co_await DeviceKeys::getDeviceLocalPwd();
    // `checkChange` answers a translation key for the failed rule, or empty when the change
    // passes.
    const QString failure = PasswordRule::checkChange(oldEntry, stored, newPassword, confirmation);
    if (!failure.isEmpty()) {
        Screens::toastKey(failure);
        co_return false;
    }
    // The stored credentials follow the password: all of them are re-sealed under the new one, or
    // nothing changes and the old password still holds (the user is told which).
    AccountsStore* accounts = AccountsStore::shared();
    if (!accounts) {
        fLogger().e(QStringLiteral("changePwd: no accounts store was built"));
        Screens::toastKey(QStringLiteral("login_pwd_not_changed"));
        co_return false;
    }
    // The re-seal is given the stored password, not the typed old entry, as the current one.
    const GatewayResult<bool> changed = co_await accounts->gateway().changePassword(stored, newPassword);
    if (!changed.ok()) {
        fLogger().e(QStringLiteral("changePwd failed"), changed.error());
        Screens::toastKey(QStringLiteral("login_pwd_not_changed"));
        co_return false;
    }
    Screens::toastKey(QStringLiteral("login_successful"));
    co_return true;
}

// ---- confirmation sheet and desktop dialog

void ConfirmPwdController::confirm(const QString& entry) {
    // The lambda takes the controller as a `QPointer` and the entry by value, so the running
    // coroutine holds its own copies instead of references into the caller.
    Screens::start([](QPointer<ConfirmPwdController> self, QString e) -> QCoro::Task<void> {
        co_await self->confirmFlow(e);
    }(this, entry));
}

QCoro::Task<bool> ConfirmPwdController::confirmFlow(QString entry) {
    QPointer<ConfirmPwdController> self(this);
    // The stored password is read first, even for an empty entry.
    const QString stored = co_await DeviceKeys::getDeviceLocalPwd();
    if (entry.isEmpty()) {
        AppUtils::showToasts(Translations::text(QStringLiteral("account_pwd_empty")));
        co_return false;
    }
    if (!PasswordRule::matches(entry, stored)) {
        AppUtils::showToasts(Translations::text(QStringLiteral("account_pwd_wrong")));
        co_return false;
    }
    // `confirmed` is emitted only if the controller outlived the read.
    if (self)
        emit confirmed();
    co_return true;
}

void ConfirmPwdController::changePwd(const QString& oldEntry, const QString& newPassword,
                                     const QString& confirmation) {
    Screens::start(
        [](QPointer<ConfirmPwdController> self, QString o, QString n, QString c) -> QCoro::Task<void> {
            const bool done = co_await changeLocalPassword(o, n, c);
            // `changed` fires only after a successful change and only while the controller stands.
            if (done && self)
                emit self->changed();
        }(this, oldEntry, newPassword, confirmation));
}

// ---- passcode

PasscodePromptController::PasscodePromptController(QObject* parent) : QObject(parent) {}

PasscodePromptController::~PasscodePromptController() {
    // A prompt destroyed before closing finishes its session with none, so a waiting
    // `promptPassword` resumes.
    if (m_session)
        m_session->finish(std::nullopt);
}

void PasscodePromptController::setSession(QObject* session) {
    m_session = qobject_cast<PasscodePromptSession*>(session);
    emit modeChanged();
}

void PasscodePromptController::setSetUp(bool on) {
    if (on == m_setUp)
        return;
    // The mode decides the message and title, so both change signals are sent.
    m_setUp = on;
    emit modeChanged();
    emit entriesChanged();
}

QString PasscodePromptController::message() const {
    return m_setUp ? Translations::text(QString::fromLatin1(SetUpMessageKey)) : QString();
}

QString PasscodePromptController::title() const {
    // In set-up mode, once one entry has been kept the title asks for confirmation; otherwise it
    // is the page title.
    return m_setUp && !m_entries.isEmpty() ? Translations::text(QString::fromLatin1(ConfirmTitleKey))
                                           : Translations::text(QString::fromLatin1(PageTitleKey));
}

void PasscodePromptController::typeDigit(int digit) {
    // Only digits 0 to 9 are taken, at most six, and none after closing. The sixth digit submits,
    // for example "12345" then 6 submits "123456".
    if (m_closed || digit < 0 || digit > 9 || m_entry.size() >= 6)
        return;
    m_entry += QString::number(digit);
    emit entryChanged();
    if (m_entry.size() == 6)
        Screens::start(submit(m_entry));
}

void PasscodePromptController::backspace() {
    if (m_entry.isEmpty())
        return;
    m_entry.chop(1);
    emit entryChanged();
}

void PasscodePromptController::cancel() {
    close(QString(), false);
}

void PasscodePromptController::close(const QString& result, bool hasResult) {
    // `m_closed` makes closing happen once: the page is popped and then the session gets its
    // answer.
    if (m_closed)
        return;
    m_closed = true;
    Navigator::instance().back();
    if (m_session)
        m_session->finish(hasResult ? std::optional<QString>(result) : std::nullopt);
}

void PasscodePromptController::runBiometricsCheck() {
    Screens::start(biometricsCheck());
}

QCoro::Task<void> PasscodePromptController::biometricsCheck() {
    QPointer<PasscodePromptController> self(this);
    // Runs only when local authentication is available and the biometrics setting is on.
    const bool available = co_await AppUtils::isLocalAuthEnable();
    const bool switchedOn = AppUtils::settingsStore && AppUtils::settingsStore->biometricsEnabled();
    if (!available || !switchedOn || !self)
        co_return;
    std::optional<QString> stored;
    try {
        PasscodeStore* store = PasscodeStore::shared();
        if (store)
            stored = co_await store->read(true);
    } catch (const std::exception&) {
        stored.reset(); // a failed or refused read closes the page with ""
    }
    // A successful check closes with the stored passcode, and a failed or refused read closes with
    // an empty text.
    if (self)
        close(stored.value_or(QString()), true);
}

QCoro::Task<void> PasscodePromptController::submit(QString entry) {
    if (m_setUp)
        co_await onSetUpPasscodeSubmit(entry);
    else
        co_await onPasscodeSubmit(entry);
}

// Check mode: a missing store or a failed read leaves `stored` empty, which counts as a mismatch.
// Every attempt clears the typed entry.
QCoro::Task<void> PasscodePromptController::onPasscodeSubmit(QString entry) {
    QPointer<PasscodePromptController> self(this);
    std::optional<QString> stored;
    try {
        PasscodeStore* store = PasscodeStore::shared();
        if (store)
            stored = co_await store->read(false);
    } catch (const std::exception&) {
        stored.reset(); // counts as a mismatch
    }
    if (!self)
        co_return;
    ++m_attempts;
    m_entry.clear();
    emit entriesChanged();
    emit entryChanged();
    if (stored && *stored == entry)
        close(entry, true);
    else
        showPasscodeError();
}

// Set-up mode: the first entry is kept and the second must equal it. For example, "111111" then
// "222222" clears both entries and shows the mismatch text.
QCoro::Task<void> PasscodePromptController::onSetUpPasscodeSubmit(QString entry) {
    ++m_attempts;
    m_entries << entry;
    m_entry.clear();
    emit entriesChanged();
    emit entryChanged();
    if (m_entries.size() < 2)
        co_return;
    if (m_entries.at(0) != m_entries.at(1)) {
        showPasscodeError();
        co_return;
    }
    // Both entries matched: the passcode is saved in the background with any save error dropped,
    // and the prompt closes with it at once.
    const QString passcode = m_entries.at(0);
    // Saved without waiting for the save to finish.
    if (PasscodeStore::shared())
        Screens::start([](QString p) -> QCoro::Task<void> {
            try {
                co_await PasscodeStore::shared()->save(p);
            } catch (const std::exception&) {
            }
        }(passcode));
    close(passcode, true);
}

void PasscodePromptController::showPasscodeError() {
    // Clearing the kept entries sends set-up mode back to its first entry.
    m_entries.clear();
    emit entriesChanged();
    emit showSnackBar(Translations::text(QString::fromLatin1(MismatchTextKey)));
}

// Opens the prompt in set-up mode when no password is set yet and waits for its session. A result
// is read only if the session still exists after the wait.
QCoro::Task<std::optional<QString>> PasscodePromptController::promptPassword() {
    bool isSet = false;
    if (AppUtils::settingsStore)
        isSet = co_await AppUtils::settingsStore->hasPasswordSet();
    auto* session = new PasscodePromptSession();
    QPointer<PasscodePromptSession> guard(session);
    Screens::push(QStringLiteral("account/PasswordPromptPage"),
                  {{QStringLiteral("setUp"), !isSet},
                   {QStringLiteral("session"), QVariant::fromValue<QObject*>(session)}});
    if (!session->isDone())
        co_await qCoro(session, &PasscodePromptSession::done);
    std::optional<QString> result;
    if (guard) {
        result = session->result();
        session->deleteLater();
    }
    co_return result;
}
