#pragma once

#include "app/core/chain/chain_records.h"
#include "app/core/cosmos/cosmos_types.h"
#include "app/core/keys/wallet.h"
#include "app/core/vrek/vrek_data_keys.h"
#include "korvex/models/ordered_json.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The Qiv registry and the Vrek data contract on the chain. Every call reads the process-wide
// chain settings (`ChainContext`); queries answer none for a refused query (a status other than
// 200) and let transport errors through; transactions let the chain client's errors through.
namespace QivUtils {

// The chain's REST base URL (`AppConfig::baseApiUrl`).
QString defaultHost();

// {"get_text_datas": {"node": bytes, "keys"}} under `nodeHash` (hex), else the active node: the
// object key -> value in the contract's order, none when the query is refused.
QCoro::Task<std::optional<OrderedJson>> getQivDatas(QStringList keys,
                                                    std::optional<QString> nodeHash = std::nullopt);
// {"get_keys": {"node", "page", "limit"}} under the active node.
QCoro::Task<std::optional<VrekDataKeys>> getQivKeys(int page = 0, int limit = 100);
// "set_text_datas" of the pairs in the object's order under the active node, broadcast in block
// mode; true when the transaction's code is 0. Without a wallet, `Accounts::getWallet`.
QCoro::Task<bool> setQivDatas(OrderedJson values, WalletPtr wallet = nullptr);
// "delete_text_datas" of the keys under the active node, broadcast in sync mode.
QCoro::Task<Cosmos::TxResponse> deleteTextDatas(QStringList keys, WalletPtr wallet);

// {"get_nodehash": {"name"}} at the registry contract.
QCoro::Task<std::optional<QivNodehash>> getQivNodehash(QString name);
// The indexer's records of the names that `address` owns.
QCoro::Task<QList<QivInfo>> getAllQivs(QString address);
// The node of the wallet's first own data name, stored as the active node; "" when none.
QCoro::Task<QString> findQivNode(WalletPtr wallet);
// The stored active node hex; throws ChainError "activeQivNode cache null" when none is stored.
QString activeQivNode();
QCoro::Task<bool> isHadDataQiv(WalletPtr wallet);
// Registers the wallet's data name through the center (signed message, 60 s receive time-out
// on the first HTTP client); none when the center refuses (its message is shown as a toast).
QCoro::Task<std::optional<CenterQivRegister>> registerQivByCenter(WalletPtr wallet);

// "vrekdata" + the wallet's bech32 address.
QString genVrekDataQivByWallet(const Wallet& wallet);
bool isValidVrekDataQiv(const QString& name);

} // namespace QivUtils

// The active node record under the preference "STORAGE_KEY_QIV_NODE_INFO" (none when absent or
// unreadable).
std::optional<QivNodehash> loadQivNodeInfo();
void saveQivNodeInfo(const QivNodehash& info);
