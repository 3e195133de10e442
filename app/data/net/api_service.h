#pragma once

#include "app/data/net/base_reponse_data.h"
#include "app/data/net/engine_requests.h"
#include "app/data/net/http_client.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// Client of the engine's local HTTP API, with the indexer's and the faucet's calls. One request
// per operation; each answers the envelope with "data" as raw JSON and takes no decisions
// (a code other than 200 is an answer, not an error). Transport failures, statuses outside
// 200-299, time-outs and bodies that are not a JSON object throw HttpError.
class ApiService {
public:
    // `baseUrl`: for the engine `HttpUtils::getWgBaseUrl()`, else the indexer's or faucet's address.
    // `client`: the second process-wide instance unless given.
    // `authKey`: an explicit engine auth key (logout, after the stored one is wiped); without it the
    // request interceptor adds the stored one for the local engine.
    explicit ApiService(QString baseUrl, HttpClient* client = nullptr,
                        std::optional<QString> authKey = std::nullopt);

    const QString& baseUrl() const { return m_baseUrl; }

    // Engine operations.
    QCoro::Task<BaseReponseData<>> wgInit(WgInitReq request);
    QCoro::Task<BaseReponseData<>> wgStart(WgStartReq request);
    QCoro::Task<BaseReponseData<>> wgClose();
    QCoro::Task<BaseReponseData<>> wgGetStatus();
    QCoro::Task<BaseReponseData<>> setRouters(QStringList cidrs);
    QCoro::Task<BaseReponseData<>> setDNS(WgDnsReq request);
    QCoro::Task<BaseReponseData<>> getHosts();
    QCoro::Task<BaseReponseData<>> getDevices();
    QCoro::Task<BaseReponseData<>> setDevices(WgDeviceReq request);
    QCoro::Task<BaseReponseData<>> getDerps();
    QCoro::Task<BaseReponseData<>> getServices();
    QCoro::Task<BaseReponseData<>> getNetworkMap();

    // Any engine path (GET when `body` is none).
    QCoro::Task<BaseReponseData<>> call(QString path, std::optional<QByteArray> body = std::nullopt);
    // The same request, answering the JSON object as the engine sent it (not read as an envelope).
    QCoro::Task<QJsonObject> callRaw(QString path, std::optional<QByteArray> body = std::nullopt);

    // GET "/qivs/walletaddresses/<address>" of the indexer: a bare JSON array. An address that
    // would change the path is refused before sending.
    QCoro::Task<QJsonArray> getQivs(QString walletAddress);
    // POST "/credit" of the faucet with "Authorization: Bearer <token>"; "data" is an object.
    QCoro::Task<BaseReponseData<QJsonObject>> getFaucet(GetFaucetReq request, QString token);

private:
    HttpRequest makeRequest(const QString& path, const std::optional<QByteArray>& body) const;

    QString m_baseUrl;
    HttpClient* m_client;
    std::optional<QString> m_authKey;
};
