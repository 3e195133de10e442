#pragma once

#include "app/core/cosmos/cosmos_types.h"
#include "app/data/net/http_client.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QString>

namespace Cosmos {

// The process-wide plain HTTP client of the chain's REST queries (no interceptors: these requests
// carry neither the engine's auth key nor a language header).
HttpClient& plainHttpClient();

// The chain's REST (LCD) queries at a base URL ("http://host:port").
class RestClient {
public:
    explicit RestClient(QString baseUrl, HttpClient* client = nullptr);

    // The raw answer of a smart query (any status); transport failures throw HttpError.
    struct Answer {
        int status = 0;
        QByteArray body;
    };
    // GET /cosmwasm/wasm/v1/contract/<contract>/smart/<base64 of `queryJson`, standard, padded,
    // percent-encoded as one path segment>.
    QCoro::Task<Answer> smartQuery(QString contract, QByteArray queryJson);
    // GET /cosmos/bank/v1beta1/balances/<address>: the answer object.
    QCoro::Task<QJsonObject> balances(QString address);
    // GET /cosmos/auth/v1beta1/accounts/<address>: throws CosmosError "account <address> not found"
    // when the chain does not know it.
    QCoro::Task<AccountInfo> account(QString address);
    // GET /cosmos/base/tendermint/v1beta1/node_info: "default_node_info"."network".
    QCoro::Task<QString> chainId();

    // The URL of a smart query (the message's JSON text base64-encoded into the path).
    static QUrl smartQueryUrl(const QString& baseUrl, const QString& contract, const QByteArray& queryJson);

private:
    QCoro::Task<HttpResponse> getAny(QUrl url);

    QString m_baseUrl;
    HttpClient* m_client;
};

} // namespace Cosmos
