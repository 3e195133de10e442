#pragma once

#include "app/core/accounts/balance_source.h"
#include "app/core/keys/wallet.h"

#include <QCoroTask>
#include <QList>
#include <QString>

// Bank balances over the chain's REST API. Amounts are exact decimals: `Balance::amount` holds the
// canonical text of the parsed `Decimal`.
namespace CosmosBalances {
QCoro::Task<QList<Balance>> getBalances(QString address);
}

// The account store's balance source over CosmosBalances (installed by the application wiring).
class CosmosBalanceSource : public BalanceSource {
public:
    QCoro::Task<QList<Balance>> getBalances(QString address) override;
};

// POST "/credit" at the faucet with the configured token; true when the envelope's code is 200.
QCoro::Task<bool> getTokenFromFaucet(QString address);
// Registers the wallet's data name through the center when it has none; throws ChainError
// "register qiv failed" when the center refuses.
QCoro::Task<bool> registerDataQivIfNeed(WalletPtr wallet);
// Asks the faucet for fee tokens when the address has no "umrv" above 0; throws ChainError
// "get token from faucet failed " when the faucet refuses.
QCoro::Task<bool> registerTokenIfNeed(QString address);
