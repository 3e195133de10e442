/*
 * Queries and executes CosmWasm contracts over the chain's REST API and the context's broadcaster.
 * A query returns a CwQueryResult holding either the parsed JSON or a failure text, instead of
 * throwing on a bad status or bad JSON. Execution signs a MsgExecuteContract with the sender's
 * account number and sequence and the node's chain id, then hands the raw bytes to the
 * broadcaster; cwExec chains both for the data contract.
 */
#include "cw_access.h"

#include "app/base/utils/file_logger.h"
#include "app/core/chain/chain_context.h"
#include "app/core/cosmos/cosmos_rest.h"
#include "app/core/cosmos/tx_broadcaster.h"
#include "app/core/cosmos/tx_encoding.h"

#include <QJsonDocument>
#include <QJsonParseError>

QCoro::Task<CwQueryResult> cwQueryByHttp(QString contractAddress, QString restBaseUrl, OrderedJson message) {
    Cosmos::RestClient rest(restBaseUrl);
    // Every call below is made before its await: g++ 12 destroys temporaries inside an await twice.
    QCoro::Task<Cosmos::RestClient::Answer> asking = rest.smartQuery(contractAddress, message.toCompact());
    const Cosmos::RestClient::Answer answer = co_await std::move(asking);
    CwQueryResult result;
    // Any non-200 status becomes a failure text with at most the first 500 bytes of the body; for
    // example, a 404 gives "smart query failed with status 404: " followed by the body.
    if (answer.status != 200) {
        result.failure = QStringLiteral("smart query failed with status %1: %2")
                             .arg(answer.status)
                             .arg(QString::fromUtf8(answer.body.left(500)));
        co_return result;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(answer.body, &error);
    // A parse error or a null document counts as a failure; in both cases the failure text carries
    // the parser's message.
    if (error.error != QJsonParseError::NoError || doc.isNull()) {
        result.failure = QStringLiteral("smart query answer is not JSON: ") + error.errorString();
        co_return result;
    }
    // The whole document, object or array, is the value; no wrapper is removed here.
    result.value = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    co_return result;
}

QCoro::Task<CwQueryResult> cwQuery(QString contractAddress, QString restBaseUrl, OrderedJson message) {
    // cwQuery adds nothing to the HTTP query; it awaits it and returns the same result.
    QCoro::Task<CwQueryResult> query = cwQueryByHttp(contractAddress, restBaseUrl, message);
    CwQueryResult result = co_await std::move(query);
    co_return result;
}

QCoro::Task<Cosmos::SignedTx> cwTxSign(QString contractAddress, Fee fee, OrderedJson message,
                                       WalletPtr wallet) {
    // These checks run before any network call, so a missing wallet or a gas limit of zero or less
    // fails without contacting the node.
    if (!wallet)
        throw Cosmos::CosmosError(QStringLiteral("cwTxSign: no wallet"));
    if (fee.gasLimit <= 0)
        throw Cosmos::CosmosError(QStringLiteral("cwTxSign: the fee has no gas amount"));
    // The context is copied, so a later setCurrent does not change the URL used during signing.
    const ChainContext context = ChainContext::current();
    Cosmos::RestClient rest(context.restBaseUrl);
    const QString sender = wallet->address();
    QCoro::Task<Cosmos::AccountInfo> accountQuery = rest.account(sender);
    // The account number and sequence are read from the node at signing time.
    const Cosmos::AccountInfo account = co_await std::move(accountQuery);
    QCoro::Task<QString> chainQuery = rest.chainId();
    const QString chainId = co_await std::move(chainQuery);
    const QByteArray body = Cosmos::encodeExecuteContractBody(sender, contractAddress, message.toCompact());
    // The sequence goes into the auth info and the account number into the signature, both from
    // the account read above.
    const QByteArray authInfo = Cosmos::encodeAuthInfo(wallet->publicKey(), account.sequence, fee);
    co_return Cosmos::signDirect(body, authInfo, chainId, account.accountNumber, *wallet);
}

QCoro::Task<Cosmos::TxResponse> cwExec(Fee fee, OrderedJson message, WalletPtr wallet,
                                       Cosmos::BroadcastMode mode) {
    const QString contract = ChainContext::current().vrekDataContract;
    QCoro::Task<Cosmos::SignedTx> signing = cwTxSign(contract, fee, message, wallet);
    const Cosmos::SignedTx tx = co_await std::move(signing);
    QCoro::Task<Cosmos::TxResponse> sending = cwBroadcastTx(mode, tx);
    const Cosmos::TxResponse response = co_await std::move(sending);
    co_return response;
}

QCoro::Task<Cosmos::TxResponse> cwBroadcastTx(Cosmos::BroadcastMode mode, Cosmos::SignedTx tx) {
    // The shared pointer is copied, which keeps the broadcaster alive through the await even if
    // the context is replaced.
    const std::shared_ptr<Cosmos::TxBroadcaster> broadcaster = ChainContext::current().broadcaster;
    QCoro::Task<Cosmos::TxResponse> sending = broadcaster->broadcast(tx.txRawBytes(), mode);
    const Cosmos::TxResponse response = co_await std::move(sending);
    // A rejected transaction is only logged, with its code, codespace and the first 300 characters
    // of its log, and is still returned; the caller sees the failure only through the response.
    if (!response.ok()) {
        fLogger().w(QStringLiteral("cwBroadcastTx: code %1 (%2): %3")
                        .arg(response.code)
                        .arg(response.codespace, response.rawLog.left(300)));
    }
    co_return response;
}
