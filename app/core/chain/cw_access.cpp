#include "cw_access.h"

#include "app/core/chain/chain_context.h"
#include "app/core/utils/file_logger.h"
#include "app/platform/cosmos/cosmos_rest.h"
#include "app/platform/cosmos/tx_broadcaster.h"
#include "app/platform/cosmos/tx_encoding.h"

#include <QJsonDocument>
#include <QJsonParseError>

QCoro::Task<CwQueryResult> cwQueryByHttp(QString contractAddress, QString restBaseUrl, OrderedJson message) {
    Cosmos::RestClient rest(restBaseUrl);
    const Cosmos::RestClient::Answer answer = co_await rest.smartQuery(contractAddress, message.toCompact());
    CwQueryResult result;
    if (answer.status != 200) {
        result.failure = QStringLiteral("smart query failed with status %1: %2")
                             .arg(answer.status)
                             .arg(QString::fromUtf8(answer.body.left(500)));
        co_return result;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(answer.body, &error);
    if (error.error != QJsonParseError::NoError || doc.isNull()) {
        result.failure = QStringLiteral("smart query answer is not JSON: ") + error.errorString();
        co_return result;
    }
    result.value = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    co_return result;
}

QCoro::Task<CwQueryResult> cwQuery(QString contractAddress, QString restBaseUrl, OrderedJson message) {
    CwQueryResult result = co_await cwQueryByHttp(contractAddress, restBaseUrl, message);
    co_return result;
}

QCoro::Task<Cosmos::SignedTx> cwTxSign(QString contractAddress, Fee fee, OrderedJson message,
                                       WalletPtr wallet) {
    if (!wallet)
        throw Cosmos::CosmosError(QStringLiteral("cwTxSign: no wallet"));
    if (fee.gasLimit <= 0)
        throw Cosmos::CosmosError(QStringLiteral("cwTxSign: the fee has no gas amount"));
    const ChainContext context = ChainContext::current();
    Cosmos::RestClient rest(context.restBaseUrl);
    const QString sender = wallet->address();
    const Cosmos::AccountInfo account = co_await rest.account(sender);
    const QString chainId = co_await rest.chainId();
    const QByteArray body = Cosmos::encodeExecuteContractBody(sender, contractAddress, message.toCompact());
    const QByteArray authInfo = Cosmos::encodeAuthInfo(wallet->publicKey(), account.sequence, fee);
    co_return Cosmos::signDirect(body, authInfo, chainId, account.accountNumber, *wallet);
}

QCoro::Task<Cosmos::TxResponse> cwExec(Fee fee, OrderedJson message, WalletPtr wallet,
                                       Cosmos::BroadcastMode mode) {
    const QString contract = ChainContext::current().vrekDataContract;
    const Cosmos::SignedTx tx = co_await cwTxSign(contract, fee, message, wallet);
    const Cosmos::TxResponse response = co_await cwBroadcastTx(mode, tx);
    co_return response;
}

QCoro::Task<Cosmos::TxResponse> cwBroadcastTx(Cosmos::BroadcastMode mode, Cosmos::SignedTx tx) {
    const std::shared_ptr<Cosmos::TxBroadcaster> broadcaster = ChainContext::current().broadcaster;
    const Cosmos::TxResponse response = co_await broadcaster->broadcast(tx.txRawBytes(), mode);
    if (!response.ok()) {
        fLogger().w(QStringLiteral("cwBroadcastTx: code %1 (%2): %3")
                        .arg(response.code)
                        .arg(response.codespace, response.rawLog.left(300)));
    }
    co_return response;
}
