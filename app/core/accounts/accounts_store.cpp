/*
 * Holds the account list, the selected index, the balances and the busy and error flags for the
 * user interface, with one change signal per property. Accounts are read, stored and cleared
 * through a SigningGateway, balances come from an optional BalanceSource, and mnemonics are
 * generated off the calling thread. A process-wide store pointer, set with setShared, lets
 * Accounts::getWallet turn the selected account into a wallet. The install functions connect that
 * lookup and the logout clean-up to hooks that other parts call.
 */
#include "accounts_store.h"

#include "app/base/utils/background.h"
#include "wallets.h"

#include "app/base/stores/logout.h"
#include "app/base/utils/file_logger.h"
#include "app/core/keys/bip39.h"
#include "app/core/keys/device_keys.h"
#include "app/core/keys/identity_hooks.h"
#include "app/core/keys/key_error.h"

#include <QPointer>

namespace {

// One slot inside the function, so shared and setShared use the same pointer; it stays null until
// setShared runs.
AccountsStore*& sharedStore() {
    static AccountsStore* s = nullptr;
    return s;
}

} // namespace

AccountsStore::AccountsStore(std::shared_ptr<SigningGateway> gateway, std::shared_ptr<BalanceSource> balances,
                             QObject* parent)
    : QObject(parent), m_gateway(std::move(gateway)), m_balanceSource(std::move(balances)) {
    // A default gateway is made when none is given, so m_gateway is never null in the methods
    // below.
    if (!m_gateway)
        m_gateway = std::make_shared<SigningGateway>();
}

AccountsStore* AccountsStore::shared() {
    return sharedStore();
}

void AccountsStore::setShared(AccountsStore* store) {
    sharedStore() = store;
}

// Emits through the member-function pointer only on a real change; setting a flag to its current
// value is silent.
void AccountsStore::setFlag(bool& field, bool value, void (AccountsStore::*signal)()) {
    if (field == value)
        return;
    field = value;
    emit(this->*signal)();
}

void AccountsStore::setSelectedAccountIndex(std::optional<int> index) {
    if (index == m_selectedAccountIndex)
        return;
    m_selectedAccountIndex = index;
    emit selectedAccountIndexChanged();
}

void AccountsStore::setSelectedAccountIndexValue(int index) {
    // Any negative index clears the selection; -1, for example, becomes nullopt.
    setSelectedAccountIndex(index < 0 ? std::nullopt : std::optional<int>(index));
}

AccountRecord AccountsStore::selectedAccount() const {
    // A missing index, or one outside the list, answers an empty record, which callers test
    // through its empty publicAddress.
    if (m_selectedAccountIndex && *m_selectedAccountIndex >= 0 && *m_selectedAccountIndex < m_accounts.size())
        return m_accounts.at(*m_selectedAccountIndex);
    return AccountRecord{};
}

QVariantList AccountsStore::balancesVariant() const {
    QVariantList out;
    for (const Balance& b : m_balances)
        out.append(QVariantMap{{QStringLiteral("denom"), b.denom}, {QStringLiteral("amount"), b.amount}});
    return out;
}

QVariantList AccountsStore::accountsVariant() const {
    QVariantList out;
    for (const AccountRecord& a : m_accounts)
        out.append(a.toVariantMap());
    return out;
}

QCoro::Task<void> AccountsStore::loadAccounts() {
    setFlag(m_areAccountsLoading, true, &AccountsStore::areAccountsLoadingChanged);
    // A change of the local password that a crash interrupted is finished or undone first.
    co_await m_gateway->settlePendingChange();
    // Runs after the pending change is settled, so the list reflects the finished or undone
    // change.
    const GatewayResult<QList<AccountRecord>> listed = m_gateway->listPublicRecords();
    if (listed.ok()) {
        m_accounts = listed.value();
        emit accountsChanged();
        // A non-empty list always moves the selection to its first account.
        if (!m_accounts.isEmpty())
            setSelectedAccountIndex(0);
        else
            emit selectedAccountIndexChanged(); // the selected record may have changed
    } else {
        // m_accounts keeps its earlier content on failure.
        m_loadAccountsFailure = listed.error();
        emit loadAccountsFailureChanged();
    }
    setFlag(m_areAccountsLoading, false, &AccountsStore::areAccountsLoadingChanged);
}

void AccountsStore::selectAccount(const AccountRecord& account) {
    try {
        for (qsizetype i = 0; i < m_accounts.size(); ++i) {
            // Matched by accountId alone; an id not in the list leaves the selection as it was.
            if (m_accounts.at(i).accountId == account.accountId) {
                setSelectedAccountIndex(int(i));
                return;
            }
        }
    } catch (const std::exception& e) {
        fLogger().e(QStringLiteral("selectAccount: ") + QString::fromUtf8(e.what()));
    }
}

// The steps run in this order: derive the account, remember the wallet, store the credentials
// under the password, then rewrite the public record with the additional data. The first failure
// logs, clears the importing flag, raises the error flag and answers nullopt.
QCoro::Task<std::optional<AccountRecord>> AccountsStore::importAlanAccount(ImportAccountFormData form) {
    setFlag(m_isAccountImportingError, false, &AccountsStore::isAccountImportingErrorChanged);
    setFlag(m_isAccountImporting, true, &AccountsStore::isAccountImportingChanged);
    auto fail = [this](const QString& error) {
        fLogger().e(QStringLiteral("importAlanAccount failed: ") + error);
        setFlag(m_isAccountImporting, false, &AccountsStore::isAccountImportingChanged);
        setFlag(m_isAccountImportingError, true, &AccountsStore::isAccountImportingErrorChanged);
    };
    const GatewayResult<DerivedAccount> derived =
        co_await m_gateway->deriveAccount(form.mnemonic, form.name, QLatin1String(ImportChainId));
    if (!derived.ok()) {
        fail(derived.error());
        co_return std::nullopt;
    }
    // Remembered before storing, so the wallet stays remembered when a later step fails.
    Wallets::remember(derived.value().wallet);
    const AccountRecord record = derived.value().credentials.record;
    const GatewayResult<bool> stored =
        co_await m_gateway->storeCredentials(derived.value().credentials, form.password);
    if (!stored.ok()) {
        fail(stored.error());
        co_return std::nullopt;
    }
    // Only the gateway's copy gets the additional data; the record appended to the list below has
    // none.
    AccountRecord withData = record;
    withData.additionalData = form.additionalData.toJsonString();
    const GatewayResult<bool> replaced = m_gateway->replacePublicRecord(withData);
    if (!replaced.ok()) {
        fail(replaced.error());
        co_return std::nullopt;
    }
    setFlag(m_isAccountImporting, false, &AccountsStore::isAccountImportingChanged);
    m_accounts.append(record);
    emit accountsChanged();
    // Selects the first account when the current selection answers no address, as on the first
    // import into an empty list.
    if (selectedAccount().publicAddress.isEmpty())
        setSelectedAccountIndex(0);
    co_return record;
}

QCoro::Task<std::optional<QString>> AccountsStore::createMnemonic() {
    setFlag(m_isMnemonicCreatingError, false, &AccountsStore::isMnemonicCreatingErrorChanged);
    setFlag(m_isMnemonicCreating, true, &AccountsStore::isMnemonicCreatingChanged);
    // Runs off the calling thread; generation errors become a failed result instead of escaping
    // the background task.
    auto work0 = []() -> GatewayResult<QString> {
        try {
            return Bip39::generate(12).join(QLatin1Char(' '));
        } catch (const std::exception& e) {
            return GatewayResult<QString>::failure(QString::fromUtf8(e.what()));
        }
    };
    const GatewayResult<QString> made = co_await runInBackground(std::move(work0));
    std::optional<QString> out;
    if (made.ok()) {
        out = made.value();
    } else {
        fLogger().e(QStringLiteral("createMnemonic failed: ") + made.error());
        setFlag(m_isMnemonicCreatingError, true, &AccountsStore::isMnemonicCreatingErrorChanged);
    }
    setFlag(m_isMnemonicCreating, false, &AccountsStore::isMnemonicCreatingChanged);
    co_return out;
}

QCoro::Task<void> AccountsStore::getBalances(QString address) {
    // The error flag is reset first, so it reflects only this request's outcome.
    setFlag(m_isBalancesLoadingError, false, &AccountsStore::isBalancesLoadingErrorChanged);
    setFlag(m_isBalancesLoading, true, &AccountsStore::isBalancesLoadingChanged);
    try {
        // A missing source takes the same failure path as a failed fetch, and m_balances keeps its
        // previous values.
        if (!m_balanceSource)
            throw KeyError("balances are not available");
        m_balances = co_await m_balanceSource->getBalances(address);
        emit balancesChanged();
    } catch (const std::exception& e) {
        fLogger().e(QStringLiteral("getBalances failed: ") + QString::fromUtf8(e.what()));
        setFlag(m_isBalancesLoadingError, true, &AccountsStore::isBalancesLoadingErrorChanged);
    }
    setFlag(m_isBalancesLoading, false, &AccountsStore::isBalancesLoadingChanged);
}

QCoro::Task<void> AccountsStore::clearGatewayCredentials() {
    co_await m_gateway->clearAll();
}

void AccountsStore::clearAccounts() {
    m_accounts.clear();
    emit accountsChanged();
    setSelectedAccountIndex(std::nullopt);
}

namespace Accounts {

// The checks run in this order: the device password, the shared store, the cache, then the stored
// credentials. Each miss throws KeyError with BadPwdText or BadCredText.
QCoro::Task<WalletPtr> getWallet() {
    const QString password = co_await DeviceKeys::getDeviceLocalPwd();
    if (password.isEmpty())
        throw KeyError(BadPwdText);
    AccountsStore* store = AccountsStore::shared();
    if (!store)
        throw KeyError(BadCredText);
    const AccountRecord account = store->selectedAccount();
    // A plain local, not an if-initialiser: g++ 12 destroys an if-initialiser's object a second
    // time when the branch co_returns it, which released the cached wallet under its owner.
    WalletPtr cached = Wallets::cached(account.publicAddress);
    // A hit counts only for a non-empty address, so an empty selection never reuses a wallet
    // cached under "".
    if (cached && !account.publicAddress.isEmpty())
        co_return cached;
    const GatewayResult<AccountCredentials> credentials =
        co_await store->gateway().readCredentials(account.chainId, account.accountId, password);
    if (!credentials.ok())
        throw KeyError(BadCredText);
    // Any error from genWallet is reported as BadCredText, just as a failed read is.
    try {
        co_return Wallets::genWallet(credentials.value().mnemonic);
    } catch (const std::exception&) {
        throw KeyError(BadCredText);
    }
}

namespace {

class StoreWalletProvider : public WalletProvider {
public:
    // Lets IdentityHooks reach Accounts::getWallet without knowing the store.
    QCoro::Task<WalletPtr> getWallet() override { co_return co_await Accounts::getWallet(); }
};

} // namespace

void installWalletProvider() {
    IdentityHooks::setWalletProvider(std::make_shared<StoreWalletProvider>());
}

namespace {

// A plain coroutine with its own parameter copy, so nothing of the calling lambda is needed later.
QCoro::Task<void> clearCredentialsOf(QPointer<AccountsStore> store) {
    // Used only when the store is gone, so the credentials are still cleared through a fresh
    // gateway.
    SigningGateway fallback;
    if (store)
        co_await store->clearGatewayCredentials();
    else
        co_await fallback.clearAll();
}

} // namespace

void installLogoutHooks(AccountsStore* store) {
    // The QPointer turns null when the store is destroyed, so the hooks stay callable after that.
    QPointer<AccountsStore> guard(store);
    LogoutHooks& hooks = LogoutHooks::instance();
    hooks.clearSigningCredentials = [guard]() { return clearCredentialsOf(guard); };
    hooks.clearAccounts = [guard]() {
        // With the store gone there is no list to clear.
        if (guard)
            guard->clearAccounts();
    };
}

} // namespace Accounts
