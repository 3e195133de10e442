/*
 * Reads a Cosmos chain node over its REST API: accounts, balances, the node's chain id and
 * contract smart queries, each built on one base URL. Address parts are checked before they enter
 * a path. getAny turns a bad-status HTTP error into an ordinary response, so account and
 * smartQuery read the status themselves, while balances and chainId let every HTTP error through.
 * Clients built without an HttpClient share one default.
 */
#include "cosmos_rest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace Cosmos {
namespace {

// A path part from outside (an address): refused when it could change the path or the query.
void checkPathPart(const QString& part, const char* what) {
    // Only ASCII letters and digits pass, so "/", "?", "#", "%" or "." can never reach the URL;
    // for example "abc/x" is refused at the slash, and an empty part is refused first.
    if (part.isEmpty())
        throw CosmosError(QStringLiteral("%1 is empty").arg(QLatin1String(what)));
    for (QChar c : part) {
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                        (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                        (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        if (!ok)
            throw CosmosError(QStringLiteral("%1 is not a bech32 address").arg(QLatin1String(what)));
    }
}

// Only a JSON string holding a decimal number passes: "42" gives 42, while the JSON number 42 or
// "" throws, since ok stays false.
std::uint64_t readUint(const QJsonValue& v, const char* what) {
    bool ok = false;
    const qulonglong n = v.isString() ? v.toString().toULongLong(&ok) : 0;
    if (!ok)
        throw CosmosError(QStringLiteral("account answer: bad %1").arg(QLatin1String(what)));
    return n;
}

} // namespace

HttpClient& plainHttpClient() {
    // Created once on first use and never deleted.
    static HttpClient* client = new HttpClient();
    return *client;
}

RestClient::RestClient(QString baseUrl, HttpClient* client)
    : m_baseUrl(std::move(baseUrl)), m_client(client ? client : &plainHttpClient()) {}

// For the query {"a":1}, the base64 text eyJhIjoxfQ== goes into the path as eyJhIjoxfQ%3D%3D.
QUrl RestClient::smartQueryUrl(const QString& baseUrl, const QString& contract, const QByteArray& queryJson) {
    checkPathPart(contract, "contract address");
    // Base64 holds "+", "/" and "=": percent-encoded, the query stays one path segment.
    return QUrl(baseUrl + QStringLiteral("/cosmwasm/wasm/v1/contract/") + contract +
                QStringLiteral("/smart/") +
                QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(queryJson.toBase64()))));
}

QCoro::Task<HttpResponse> RestClient::getAny(QUrl url) {
    HttpRequest request;
    request.url = url;
    request.plainText = true;
    try {
        QCoro::Task<HttpResponse> sending = m_client->send(request);
        HttpResponse response = co_await std::move(sending);
        co_return response;
    } catch (const HttpError& e) {
        // Only a bad status becomes a response; network and other errors still throw.
        if (e.kind() != HttpError::Kind::BadStatus)
            throw;
        // Status and body come from the error; the third field is left empty.
        co_return HttpResponse{e.status(), e.body(), {}};
    }
}

QCoro::Task<RestClient::Answer> RestClient::smartQuery(QString contract, QByteArray queryJson) {
    // A bad contract address throws before any request; a non-200 status is returned to the
    // caller, not thrown.
    const QUrl url = smartQueryUrl(m_baseUrl, contract, queryJson);
    QCoro::Task<HttpResponse> asking = getAny(url);
    const HttpResponse response = co_await std::move(asking);
    co_return Answer{response.status, response.body};
}

QCoro::Task<QJsonObject> RestClient::balances(QString address) {
    checkPathPart(address, "address");
    HttpRequest request;
    request.url = QUrl(m_baseUrl + QStringLiteral("/cosmos/bank/v1beta1/balances/") + address);
    QCoro::Task<QJsonObject> asking = m_client->sendForObject(request);
    const QJsonObject answer = co_await std::move(asking);
    co_return answer;
}

QCoro::Task<AccountInfo> RestClient::account(QString address) {
    checkPathPart(address, "address");
    const QUrl url(m_baseUrl + QStringLiteral("/cosmos/auth/v1beta1/accounts/") + address);
    QCoro::Task<HttpResponse> asking = getAny(url);
    const HttpResponse response = co_await std::move(asking);
    // A 404 gets its own message; every other status but 200 throws with its code.
    if (response.status == 404)
        throw CosmosError(QStringLiteral("account %1 not found").arg(address));
    if (response.status != 200)
        throw CosmosError(QStringLiteral("account query failed with status %1").arg(response.status));
    const QJsonObject account =
        QJsonDocument::fromJson(response.body).object().value(QLatin1String("account")).toObject();
    if (account.isEmpty())
        throw CosmosError(QStringLiteral("account answer: no account"));
    AccountInfo info;
    info.address = account.value(QLatin1String("address")).toString();
    info.accountNumber = readUint(account.value(QLatin1String("account_number")), "account_number");
    info.sequence = readUint(account.value(QLatin1String("sequence")), "sequence");
    // An answer for another address is refused even when its numbers were valid.
    if (info.address != address)
        throw CosmosError(QStringLiteral("account answer: another address"));
    co_return info;
}

QCoro::Task<QString> RestClient::chainId() {
    HttpRequest request;
    request.url = QUrl(m_baseUrl + QStringLiteral("/cosmos/base/tendermint/v1beta1/node_info"));
    QCoro::Task<QJsonObject> asking = m_client->sendForObject(request);
    const QJsonObject answer = co_await std::move(asking);
    // The chain id is default_node_info.network; a gap at any level gives an empty string, which
    // throws below.
    const QString network = answer.value(QLatin1String("default_node_info"))
                                .toObject()
                                .value(QLatin1String("network"))
                                .toString();
    if (network.isEmpty())
        throw CosmosError(QStringLiteral("node info answer: no chain id"));
    co_return network;
}

} // namespace Cosmos
