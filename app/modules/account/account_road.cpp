/*
 * Implements the account road's controllers, which pass the mnemonic from page to page as a page
 * argument. Creation stores the local password first, then makes a mnemonic once and replaces
 * itself with the back-up page. The back-up page leads to the repeat check, and the repeat check
 * to the success page, where a fresh device key pair is made and the wallet address derived. The
 * set-password page continues to success when it holds a mnemonic and otherwise calls the
 * installed authorised-login hook. Asynchronous steps hold a QPointer and stop touching the
 * controller once it is gone after a co_await.
 */
#include "app/modules/account/account_road.h"

#include "app/base/utils/file_logger.h"
#include "app/core/accounts/accounts_store.h"
#include "app/core/accounts/wallets.h"
#include "app/core/keys/device_keys.h"
#include "app/modules/account/network_preparation.h"
#include "app/modules/account/password_rule.h"
#include "app/modules/screen_support.h"
#include "app/routes/navigator.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QRegularExpression>

// Runs of white space split and empty parts are skipped, so leading, trailing or doubled spaces
// add no words: " a  b " gives [a, b], and an empty text gives no words.
QStringList mnemonicWords(const QString& mnemonic) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    return mnemonic.split(spaces, Qt::SkipEmptyParts);
}

namespace {
void copyToClipboard(const QString& text) {
    if (QClipboard* c = QGuiApplication::clipboard())
        c->setText(text);
    // The copied toast appears even when there is no clipboard.
    Screens::toastKey(QStringLiteral("login_copied"));
}

// Stores the local password when the pair passes the rule; otherwise toasts the failure.
QCoro::Task<bool> storePasswordByRule(QString password, QString confirmation) {
    // An empty answer means the pair passed; any other answer is the toast key of the failure.
    const QString failure = PasswordRule::check(password, confirmation);
    if (!failure.isEmpty()) {
        Screens::toastKey(failure);
        co_return false;
    }
    co_await DeviceKeys::setDeviceLocalPwd(password);
    co_return true;
}
} // namespace

// ---- welcome

OnboardingController::OnboardingController(QObject* parent)
    : QObject(parent), m_interrupted(CreateBlockchainController::interrupted()) {}

void OnboardingController::tapLogin() {
    Screens::push(QStringLiteral("account/SetPwdPage"), {{QStringLiteral("mnemonic"), QString()}});
}

void OnboardingController::tapCreateAccount() {
    Screens::push(QStringLiteral("account/CreateAccountPage"));
}

void OnboardingController::tapImportAccount() {
    Screens::push(QStringLiteral("account/RecoverAccountPage"));
}

void OnboardingController::tapRestoreInterrupted() {
    Screens::push(QStringLiteral("account/ImportAccountPage"));
}

void OnboardingController::openTermsOfService() {
    Screens::openTermsOfService();
}

void OnboardingController::openPrivacyPolicy() {
    Screens::openPrivacyPolicy();
}

// ---- create

void CreateAccountController::tapContinue(const QString& password, const QString& confirmation) {
    Screens::start(continueFlow(password, confirmation));
}

QCoro::Task<void> CreateAccountController::continueFlow(QString password, QString confirmation) {
    QPointer<CreateAccountController> self(this);
    // The password is stored before any mnemonic exists; a rule failure stops before both.
    const bool stored = co_await storePasswordByRule(password, confirmation);
    if (!stored || !self)
        co_return;
    // The mnemonic is made only on the first successful continue; a repeated continue reuses it.
    if (!m_mnemonic) {
        AccountsStore* accounts = AccountsStore::shared();
        // Without the accounts store the flow ends silently, with the password already stored.
        if (!accounts)
            co_return;
        const std::optional<QString> made = co_await accounts->createMnemonic();
        if (!self || !made)
            co_return; // a failed generation changes nothing and says nothing
        m_mnemonic = made;
    }
    // Back from the back-up page leads to the welcome screen.
    Screens::replace(QStringLiteral("account/BackUpAccountPage"),
                     {{QStringLiteral("mnemonic"), *m_mnemonic}});
}

// ---- back-up

void BackUpAccountController::setMnemonic(const QString& mnemonic) {
    if (mnemonic == m_mnemonic)
        return;
    m_mnemonic = mnemonic;
    emit mnemonicChanged();
}

QStringList BackUpAccountController::words() const {
    return mnemonicWords(m_mnemonic);
}

void BackUpAccountController::reveal() {
    // Revealing is one-way: nothing resets m_revealed, and a second tap emits nothing.
    if (m_revealed)
        return;
    m_revealed = true;
    emit revealedChanged();
}

void BackUpAccountController::tapRegenerate() {
    Screens::start(regenerate());
}

QCoro::Task<void> BackUpAccountController::regenerate() {
    QPointer<BackUpAccountController> self(this);
    AccountsStore* accounts = AccountsStore::shared();
    if (!accounts)
        co_return;
    const std::optional<QString> made = co_await accounts->createMnemonic();
    if (self && made)
        setMnemonic(*made); // a failure keeps the words on show
}

void BackUpAccountController::tapCopy() {
    copyToClipboard(m_mnemonic);
}

void BackUpAccountController::tapContinue() {
    // The words on show here become the repeat page's argument.
    Screens::push(QStringLiteral("account/RepeatMnemonicPage"), {{QStringLiteral("mnemonic"), m_mnemonic}});
}

// ---- repeat

void RepeatMnemonicController::setMnemonic(const QString& mnemonic) {
    if (mnemonic == m_mnemonic)
        return;
    m_mnemonic = mnemonic;
    emit mnemonicChanged();
    // A new mnemonic also changes createButtonEnabled, which notifies through selectionChanged, so
    // both signals fire.
    emit selectionChanged();
}

QStringList RepeatMnemonicController::words() const {
    return mnemonicWords(m_mnemonic);
}

void RepeatMnemonicController::setSelectedWords(const QStringList& words) {
    if (words == m_selected)
        return;
    m_selected = words;
    emit selectionChanged();
}

bool RepeatMnemonicController::createButtonEnabled() const {
    // Equality needs the same words in the same order and count: words [a, b, c] with selection
    // [a, c, b] keep the button off, while an empty mnemonic with an empty selection counts as
    // equal.
    return m_selected == words();
}

void RepeatMnemonicController::tapCreateAccount() {
    // The rule is checked again, so a call from outside the enabled button does nothing while the
    // selection differs.
    if (!createButtonEnabled())
        return;
    AccountsStore* accounts = AccountsStore::shared();
    if (accounts && accounts->isAccountImportingError())
        return; // an import failed earlier in this run
    Screens::push(QStringLiteral("account/CreateSuccessPage"), {{QStringLiteral("mnemonic"), m_mnemonic}});
}

// ---- restore and import

bool ImportAccountController::importEnabled() const {
    // m_error is an empty optional until the first edit, so a fresh page cannot import; after
    // that, an empty validation text means valid.
    return !m_text.isEmpty() && m_error.has_value() && m_error->isEmpty();
}

void ImportAccountController::textEdited(const QString& text) {
    m_text = text;
    // Validation reruns on every edit, and the single textChanged notifies text, error and
    // importEnabled together.
    m_error = RestoreText::validate(text);
    emit textChanged();
}

void ImportAccountController::tapImport() {
    if (!importEnabled())
        return;
    // The import reuses the set-password page with the entered text as its mnemonic, which leads
    // on to the success page.
    Screens::push(QStringLiteral("account/SetPwdPage"), {{QStringLiteral("mnemonic"), m_text}});
}

void ImportAccountController::tapRecoverContinue() {
    Screens::push(QStringLiteral("account/ImportAccountPage"));
}

void ImportAccountController::tapRecoverCancel() {
    Navigator::instance().back();
}

// ---- set password

std::function<void()>& SetPwdController::showAuthorizedLogin() {
    // A process-wide hook, empty until installed; continueFlow checks it before calling.
    static std::function<void()> hook;
    return hook;
}

void SetPwdController::tapContinue(const QString& password, const QString& confirmation) {
    // The strings are taken by value, so the coroutine keeps its own copies after tapContinue
    // returns.
    Screens::start([](QPointer<SetPwdController> self, QString p, QString c) -> QCoro::Task<void> {
        co_await self->continueFlow(p, c);
    }(this, password, confirmation));
}

QCoro::Task<bool> SetPwdController::continueFlow(QString password, QString confirmation) {
    QPointer<SetPwdController> self(this);
    const QString failure = PasswordRule::check(password, confirmation);
    if (!failure.isEmpty()) {
        Screens::toastKey(failure);
        co_return false;
    }
    // accepted is emitted as soon as the rule passes, before the password is stored.
    emit accepted();
    co_await DeviceKeys::setDeviceLocalPwd(password);
    // If the page closed during the store, the password stays stored and true is still answered.
    if (!self)
        co_return true;
    // A non-empty mnemonic continues the create or import road; an empty one, as the welcome
    // screen's login passes, turns to authorised login.
    if (!m_mnemonic.isEmpty()) {
        Screens::push(QStringLiteral("account/CreateSuccessPage"),
                      {{QStringLiteral("mnemonic"), m_mnemonic}});
    } else if (auto& sheet = showAuthorizedLogin()) {
        sheet();
    } else {
        fLogger().e(QStringLiteral("SetPwdPage: the authorised-login sheet is not wired"));
        qWarning("SetPwdPage: the authorised-login sheet is not wired");
    }
    co_return true;
}

// ---- success

void CreateSuccessController::setMnemonic(const QString& mnemonic) {
    if (mnemonic == m_mnemonic)
        return;
    m_mnemonic = mnemonic;
    emit mnemonicChanged();
    // Each distinct mnemonic starts a new run without waiting for it; setting the same mnemonic
    // again starts none.
    Screens::start(getDeviceInfos());
}

QCoro::Task<void> CreateSuccessController::getDeviceInfos() {
    QPointer<CreateSuccessController> self(this);
    // The mnemonic is copied before the co_await, so a later setMnemonic does not change which
    // address this run derives.
    const QString mnemonic = m_mnemonic;
    // Every new or restored account gets a fresh device key pair on this installation.
    co_await DeviceKeys::getDeviceKeyPair(true);
    if (!self)
        co_return;
    try {
        // A failed derivation leaves the address empty instead of propagating, and
        // walletAddressChanged fires either way.
        m_address = Wallets::genWallet(mnemonic)->address();
    } catch (const std::exception&) {
        m_address.clear();
    }
    emit walletAddressChanged();
}

void CreateSuccessController::tapContinue() {
    Screens::push(QStringLiteral("account/CreateBlockchainPage"), {{QStringLiteral("mnemonic"), m_mnemonic}});
}
