#pragma once

#include "account_record.h"
#include "balance_source.h"
#include "signing_gateway.h"

#include "app/core/keys/wallet.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QVariantList>

#include <memory>
#include <optional>

// The observable account store: the stored accounts, the selected one, balances, and the flags of
// the running import, mnemonic creation and balance read.
class AccountsStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool areAccountsLoading READ areAccountsLoading NOTIFY areAccountsLoadingChanged)
    Q_PROPERTY(bool isAccountImporting READ isAccountImporting NOTIFY isAccountImportingChanged)
    Q_PROPERTY(
        bool isAccountImportingError READ isAccountImportingError NOTIFY isAccountImportingErrorChanged)
    Q_PROPERTY(bool isMnemonicCreating READ isMnemonicCreating NOTIFY isMnemonicCreatingChanged)
    Q_PROPERTY(
        bool isMnemonicCreatingError READ isMnemonicCreatingError NOTIFY isMnemonicCreatingErrorChanged)
    Q_PROPERTY(bool isBalancesLoading READ isBalancesLoading NOTIFY isBalancesLoadingChanged)
    Q_PROPERTY(bool isBalancesLoadingError READ isBalancesLoadingError NOTIFY isBalancesLoadingErrorChanged)
    Q_PROPERTY(QVariantList balances READ balancesVariant NOTIFY balancesChanged)
    Q_PROPERTY(QString loadAccountsFailure READ loadAccountsFailureText NOTIFY loadAccountsFailureChanged)
    Q_PROPERTY(QVariantList accounts READ accountsVariant NOTIFY accountsChanged)
    // -1 when no account is selected.
    Q_PROPERTY(int selectedAccountIndex READ selectedAccountIndexValue WRITE setSelectedAccountIndexValue
                   NOTIFY selectedAccountIndexChanged)
    Q_PROPERTY(QVariantMap selectedAccount READ selectedAccountVariant NOTIFY selectedAccountIndexChanged)

public:
    static inline const char* const ImportChainId = "my_starport_chain";

    AccountsStore(std::shared_ptr<SigningGateway> gateway, std::shared_ptr<BalanceSource> balances,
                  QObject* parent = nullptr);

    // The process-wide store (installed by start-up); getWallet reads its selection.
    static AccountsStore* shared();
    static void setShared(AccountsStore* store);

    bool areAccountsLoading() const { return m_areAccountsLoading; }
    bool isAccountImporting() const { return m_isAccountImporting; }
    bool isAccountImportingError() const { return m_isAccountImportingError; }
    bool isMnemonicCreating() const { return m_isMnemonicCreating; }
    bool isMnemonicCreatingError() const { return m_isMnemonicCreatingError; }
    bool isBalancesLoading() const { return m_isBalancesLoading; }
    bool isBalancesLoadingError() const { return m_isBalancesLoadingError; }
    const QList<Balance>& balances() const { return m_balances; }
    const std::optional<QString>& loadAccountsFailure() const { return m_loadAccountsFailure; }
    const QList<AccountRecord>& accounts() const { return m_accounts; }
    std::optional<int> selectedAccountIndex() const { return m_selectedAccountIndex; }
    void setSelectedAccountIndex(std::optional<int> index);
    // The selected record, or one whose fields are all "".
    AccountRecord selectedAccount() const;

    SigningGateway& gateway() const { return *m_gateway; }

    // Settles an interrupted change of the local password, then lists the stored accounts.
    QCoro::Task<void> loadAccounts();
    Q_INVOKABLE void selectAccount(const AccountRecord& account);
    QCoro::Task<std::optional<AccountRecord>> importAlanAccount(ImportAccountFormData form);
    QCoro::Task<std::optional<QString>> createMnemonic();
    QCoro::Task<void> getBalances(QString address);

    // The account part of the logout wipe: the gateway's credentials, the in-memory list, the
    // gateway once more. (The secure store and the preferences are wiped between by the caller.)
    QCoro::Task<void> clearGatewayCredentials();
    void clearAccounts();

Q_SIGNALS:
    void areAccountsLoadingChanged();
    void isAccountImportingChanged();
    void isAccountImportingErrorChanged();
    void isMnemonicCreatingChanged();
    void isMnemonicCreatingErrorChanged();
    void isBalancesLoadingChanged();
    void isBalancesLoadingErrorChanged();
    void balancesChanged();
    void loadAccountsFailureChanged();
    void accountsChanged();
    void selectedAccountIndexChanged();

private:
    void setFlag(bool& field, bool value, void (AccountsStore::*signal)());
    QVariantList balancesVariant() const;
    QString loadAccountsFailureText() const { return m_loadAccountsFailure.value_or(QString()); }
    QVariantList accountsVariant() const;
    int selectedAccountIndexValue() const { return m_selectedAccountIndex.value_or(-1); }
    void setSelectedAccountIndexValue(int index);
    QVariantMap selectedAccountVariant() const { return selectedAccount().toVariantMap(); }

    std::shared_ptr<SigningGateway> m_gateway;
    std::shared_ptr<BalanceSource> m_balanceSource;
    bool m_areAccountsLoading = false;
    bool m_isAccountImporting = false;
    bool m_isAccountImportingError = false;
    bool m_isMnemonicCreating = false;
    bool m_isMnemonicCreatingError = false;
    bool m_isBalancesLoading = false;
    bool m_isBalancesLoadingError = false;
    QList<Balance> m_balances;
    std::optional<QString> m_loadAccountsFailure;
    QList<AccountRecord> m_accounts;
    std::optional<int> m_selectedAccountIndex;
};

namespace Accounts {

inline const char* const BadPwdText = "get wallet failed: bad pwd";
inline const char* const BadCredText = "get wallet failed: bad cred";

// The wallet of the selected account, unlocked with the local password.
QCoro::Task<WalletPtr> getWallet();

// Installs `getWallet` as the key operations' wallet provider.
void installWalletProvider();
// Installs the account clean-ups of logout (the gateway's credentials, the account list of `store`).
void installLogoutHooks(AccountsStore* store);

} // namespace Accounts
