/*
 * Builds the process-wide services and installs each seam's provider through the registries and
 * hook tables the other areas read. The signing gateway is registered as a service first;
 * `buildAccounts` looks it up and throws `AppError` when it is missing, so the two builders must
 * run in that order. `installSeams` fills the tunnel dependencies, gives the Vrek store a
 * `ChainQivDrive` (which turns `QivUtils` answers into the store's value types), and sets the
 * identity hooks, the Vrek sync hook, the registration hooks and WalletConnect.
 */
#include "app/wiring/app_wiring.h"
#include "app/wiring/wc_wiring.h"

#include "app/base/config/app_config.h"
#include "app/base/utils/app_utils.h"
#include "app/core/accounts/accounts_store.h"
#include "app/core/accounts/signing_gateway.h"
#include "app/core/chain/chain_funding.h"
#include "app/core/chain/qiv_utils.h"
#include "app/core/controllers/tunnel_deps.h"
#include "app/core/keys/identity_hooks.h"
#include "app/core/vrek/vrek_store.h"
#include "app/wiring/tunnel_wiring.h"

namespace {

// The Vrek store's chain drive over the Vrek data contract of the chain client.
class ChainQivDrive : public QivDrive {
public:
    QCoro::Task<std::optional<VrekValues>> getQivDatas(QStringList keys,
                                                       std::optional<QString> nodeHash) override {
        // An empty answer means the read failed, so `values` stays empty and the store sees no
        // result at all rather than an empty list.
        const std::optional<OrderedJson> answer = co_await QivUtils::getQivDatas(keys, nodeHash);
        std::optional<VrekValues> values;
        if (answer) {
            VrekValues out;
            for (const QString& k : answer->keys()) {
                const QJsonValue v = answer->value(k).toJsonValue();
                // Keys whose value is null or undefined are dropped, so for an answer {a: 1, b:
                // null} the store receives only (a, 1).
                if (!v.isNull() && !v.isUndefined())
                    out.append({k, v});
            }
            values = out;
        }
        co_return values;
    }
    QCoro::Task<bool> setQivDatas(VrekUpdates values, WalletPtr wallet) override {
        OrderedJson object = OrderedJson::object();
        for (const auto& [k, v] : values)
            object.insert(k, v);
        co_return co_await QivUtils::setQivDatas(object, wallet);
    }
    QCoro::Task<std::optional<VrekDataKeys>> getQivKeys(int page, int limit) override {
        co_return co_await QivUtils::getQivKeys(page, limit);
    }
    QCoro::Task<QivTxResult> deleteTextDatas(QStringList keys, WalletPtr wallet) override {
        // The transaction's numeric result code is widened to `qint64`, and its raw log and hash
        // are passed along unchanged.
        const Cosmos::TxResponse r = co_await QivUtils::deleteTextDatas(keys, wallet);
        co_return QivTxResult{qint64(r.code), r.rawLog, r.txhash};
    }
};

} // namespace

namespace AppWiring {

void buildSigningGateway() {
    AppUtils::setService(std::make_shared<SigningGateway>());
}

AccountsStore* buildAccounts() {
    auto gateway = AppUtils::sharedService<SigningGateway>();
    // `buildSigningGateway` must have run first, because the account store is built over that
    // shared gateway.
    if (!gateway)
        throw AppError(QStringLiteral("the signing gateway is not built"));
    auto accounts = std::make_shared<AccountsStore>(gateway, std::make_shared<CosmosBalanceSource>());
    AccountsStore::setShared(accounts.get());
    Accounts::installWalletProvider();
    Accounts::installLogoutHooks(accounts.get());
    // The local `accounts` pointer ends at return, so the raw pointer handed to `setShared` and
    // returned here stays valid only while the registered service keeps its copy.
    AppUtils::setService(accounts);
    return accounts.get();
}

std::shared_ptr<QivDrive> makeQivDrive() {
    return std::make_shared<ChainQivDrive>();
}

void installSeams(std::function<QObject*(const QString& typeName)> findController) {
    installTunnelWiring(std::move(findController));
    Vrek::setQivDrive(makeQivDrive());
    IdentityHooks::setVrekCache(Vrek::makeCacheReader());
    IdentityHooks::setDeviceRoleReader([] { return AppConfig::appType == AppType::sub; });
    // The tunnel wiring has already set its hooks, so this copies the current table and writes it
    // back with the sync hook added, keeping those earlier fields.
    TunnelHooks hooks = TunnelDeps::hooks();
    hooks.startVrekSync = [] { Vrek::vrekSync(); }; // not awaited: the run ends on its own
    TunnelDeps::setHooks(std::move(hooks));
    installRegistrationHooks();
    installWalletConnectWiring(makeWcFlows());
}

} // namespace AppWiring
