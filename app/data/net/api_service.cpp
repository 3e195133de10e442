#include "app/data/net/api_service.h"

#include "app/data/net/dio_client.h"
#include "app/data/net/path_part.h"

namespace {

BaseReponseData<> envelope(const QJsonObject& json, const QUrl& url) {
    try {
        return BaseReponseData<>::fromJson(json);
    } catch (const ModelError& e) {
        throw HttpError(HttpError::Kind::BadBody, QStringLiteral("Unexpected answer: ") + e.message(), url,
                        200);
    }
}

} // namespace

ApiService::ApiService(QString baseUrl, HttpClient* client, std::optional<QString> authKey)
    : m_baseUrl(std::move(baseUrl)), m_client(client ? client : &DioClient::second().client()),
      m_authKey(std::move(authKey)) {}

HttpRequest ApiService::makeRequest(const QString& path, const std::optional<QByteArray>& body) const {
    HttpRequest r;
    r.url = QUrl(m_baseUrl + path);
    if (body) {
        r.method = "POST";
        r.body = *body;
    }
    if (m_authKey)
        r.setHeader("Authorization", m_authKey->toUtf8());
    return r;
}

QCoro::Task<QJsonObject> ApiService::sendForObject(HttpRequest request) {
    const QUrl url = request.url;
    const HttpResponse response = co_await m_client->send(std::move(request));
    if (!response.json.isObject())
        throw HttpError(HttpError::Kind::BadBody,
                        QStringLiteral("Server %1 sent an answer that is not a JSON object").arg(url.host()),
                        url, response.status);
    co_return response.json.toObject();
}

QCoro::Task<BaseReponseData<>> ApiService::call(QString path, std::optional<QByteArray> body) {
    HttpRequest request = makeRequest(path, body);
    const QUrl url = request.url;
    const QJsonObject json = co_await sendForObject(std::move(request));
    co_return envelope(json, url);
}

QCoro::Task<BaseReponseData<>> ApiService::wgInit(WgInitReq request) {
    co_return co_await call(QStringLiteral("/init"), request.toJsonText());
}

QCoro::Task<BaseReponseData<>> ApiService::wgStart(WgStartReq request) {
    co_return co_await call(QStringLiteral("/start"), request.toJsonText());
}

QCoro::Task<BaseReponseData<>> ApiService::wgClose() {
    co_return co_await call(QStringLiteral("/close"));
}

QCoro::Task<BaseReponseData<>> ApiService::wgGetStatus() {
    co_return co_await call(QStringLiteral("/status"));
}

QCoro::Task<BaseReponseData<>> ApiService::setRouters(QStringList cidrs) {
    co_return co_await call(QStringLiteral("/routers"), OrderedJson::fromStringList(cidrs).toCompact());
}

QCoro::Task<BaseReponseData<>> ApiService::setDNS(WgDnsReq request) {
    co_return co_await call(QStringLiteral("/config/dns"), request.toJsonText());
}

QCoro::Task<BaseReponseData<>> ApiService::getHosts() {
    co_return co_await call(QStringLiteral("/config/hosts"));
}

QCoro::Task<BaseReponseData<>> ApiService::getDevices() {
    co_return co_await call(QStringLiteral("/config/devices"));
}

QCoro::Task<BaseReponseData<>> ApiService::setDevices(WgDeviceReq request) {
    co_return co_await call(QStringLiteral("/config/devices"), request.toJsonText());
}

QCoro::Task<BaseReponseData<>> ApiService::getDerps() {
    co_return co_await call(QStringLiteral("/config/derp"));
}

QCoro::Task<BaseReponseData<>> ApiService::getServices() {
    co_return co_await call(QStringLiteral("/config/services"));
}

QCoro::Task<BaseReponseData<>> ApiService::getNetworkMap() {
    co_return co_await call(QStringLiteral("/config/network_map"));
}

QCoro::Task<QJsonArray> ApiService::getQivs(QString walletAddress) {
    checkPathPart(walletAddress, QStringLiteral("wallet address"));
    HttpRequest request = makeRequest(QStringLiteral("/qivs/walletaddresses/") + walletAddress, std::nullopt);
    const QUrl url = request.url;
    const HttpResponse response = co_await m_client->send(std::move(request));
    if (!response.json.isArray())
        throw HttpError(HttpError::Kind::BadBody,
                        QStringLiteral("Server %1 sent an answer that is not a JSON array").arg(url.host()),
                        url, response.status);
    co_return response.json.toArray();
}

QCoro::Task<BaseReponseData<QJsonObject>> ApiService::getFaucet(GetFaucetReq request, QString token) {
    HttpRequest r = makeRequest(QStringLiteral("/credit"), request.toJsonText());
    r.setHeader("Authorization", "Bearer " + token.toUtf8());
    const QUrl url = r.url;
    const QJsonObject json = co_await sendForObject(std::move(r));
    try {
        co_return BaseReponseData<QJsonObject>::fromJson(json, readDataObject);
    } catch (const ModelError& e) {
        throw HttpError(HttpError::Kind::BadBody, QStringLiteral("Unexpected answer: ") + e.message(), url,
                        200);
    }
}
