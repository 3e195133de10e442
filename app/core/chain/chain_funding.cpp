/*
 * Reads bank balances over the chain's REST API and makes sure an account can pay fees and has its
 * data name. getBalances turns each coin's amount into canonical decimal text. registerTokenIfNeed
 * refreshes the shared AccountsStore's balances and asks the faucet only when no nonzero fee-denom
 * coin is seen. getTokenFromFaucet judges the faucet's envelope even when the HTTP status is an
 * error. registerDataQivIfNeed checks the registry first and registers through the center only
 * when the wallet has no data name.
 */
#include "chain_funding.h"

#include "app/core/accounts/accounts_store.h"
#include "app/core/chain/chain_context.h"
#include "app/core/chain/chain_error.h"
#include "app/core/chain/qiv_utils.h"
#include "app/core/cosmos/cosmos_rest.h"
#include "app/core/cosmos/decimal.h"
#include "app/data/net/api_service.h"
#include "app/data/net/base_reponse_data.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
const QString FeeDenom = QStringLiteral("umrv");
}

namespace CosmosBalances {

QCoro::Task<QList<Balance>> getBalances(QString address) {
    Cosmos::RestClient rest(ChainContext::current().restBaseUrl);
    QCoro::Task<QJsonObject> reading = rest.balances(address);
    const QJsonObject answer = co_await std::move(reading);
    QList<Balance> out;
    // An answer without a "balances" key gives an empty list, not an error.
    if (!answer.contains(QLatin1String("balances")))
        co_return out;
    for (const QJsonValue& v : answer.value(QLatin1String("balances")).toArray()) {
        const QJsonObject coin = v.toObject();
        const QString amount = coin.value(QLatin1String("amount")).toString();
        const std::optional<Decimal> exact = Decimal::parse(amount);
        // One unparsable amount aborts the whole read rather than dropping that coin.
        if (!exact)
            throw Cosmos::CosmosError(QStringLiteral("bank answer: an amount is not a decimal number"));
        out.append(Balance{coin.value(QLatin1String("denom")).toString(), exact->toString()});
    }
    co_return out;
}

} // namespace CosmosBalances

// Adapts the free function to the BalanceSource interface; exceptions from the REST read propagate
// to the store.
QCoro::Task<QList<Balance>> CosmosBalanceSource::getBalances(QString address) {
    QCoro::Task<QList<Balance>> reading = CosmosBalances::getBalances(address);
    QList<Balance> balances = co_await std::move(reading);
    co_return balances;
}

QCoro::Task<bool> getTokenFromFaucet(QString address) {
    const ChainContext context = ChainContext::current();
    ApiService api(context.faucetUrl);
    BaseReponseData<QJsonObject> answer;
    try {
        // Arguments are built outside the await: g++ 12 destroys temporaries inside it twice.
        QCoro::Task<BaseReponseData<QJsonObject>> asking =
            api.getFaucet(GetFaucetReq{FeeDenom, address}, context.faucetToken);
        answer = co_await std::move(asking);
    } catch (const HttpError& e) {
        // A refusal with an error status still carries the faucet's envelope: judge that.
        const QJsonDocument body = QJsonDocument::fromJson(e.body());
        // Only a bad-status error whose body is a JSON object is judged here; network failures and
        // other bodies are rethrown to the caller.
        if (e.kind() != HttpError::Kind::BadStatus || !body.isObject())
            throw;
        const BaseReponseData<> envelope = BaseReponseData<>::fromJson(body.object());
        // An envelope that claims 200 on an error response is replaced by the HTTP status. For
        // example, a 500 response whose body says code 200 is checked as 500.
        co_return NetReponseDataCheck::checkCode(envelope.code == 200 ? qint64(e.status()) : envelope.code,
                                                 envelope.msg, true);
    }
    co_return NetReponseDataCheck::checkCode(answer, true);
}

QCoro::Task<bool> registerDataQivIfNeed(WalletPtr wallet) {
    QCoro::Task<bool> looking = QivUtils::isHadDataQiv(wallet);
    const bool had = co_await std::move(looking);
    // An existing data name ends here, without contacting the center.
    if (had)
        co_return true;
    QCoro::Task<std::optional<CenterQivRegister>> registering = QivUtils::registerQivByCenter(wallet);
    const std::optional<CenterQivRegister> registered = co_await std::move(registering);
    if (!registered)
        throw ChainError("register qiv failed");
    co_return true;
}

QCoro::Task<bool> registerTokenIfNeed(QString address) {
    AccountsStore* store = AccountsStore::shared();
    if (!store)
        throw ChainError("registerTokenIfNeed: the account store is not ready");
    QCoro::Task<void> reading = store->getBalances(address);
    co_await std::move(reading);
    // A failed read leaves the store's previous list (possibly another account's): count it as
    // no balance, so the faucet is asked rather than skipped.
    bool funded = false;
    if (!store->isBalancesLoadingError()) {
        for (const Balance& b : store->balances()) {
            const std::optional<Decimal> amount = Decimal::parse(b.amount);
            // Only a nonzero amount of the fee denom counts. Other denoms and unparsable amounts
            // leave the account unfunded, so a single "umrv" coin of "0" still sends the request
            // to the faucet.
            if (b.denom == FeeDenom && amount && !amount->isZero()) {
                funded = true;
                break;
            }
        }
    }
    if (funded)
        co_return true;
    QCoro::Task<bool> asking = getTokenFromFaucet(address);
    const bool credited = co_await std::move(asking);
    // A faucet answer judged false becomes an exception, so callers get either true or a
    // ChainError.
    if (!credited)
        throw ChainError("get token from faucet failed ");
    co_return true;
}
