/*
 * Builds and sends the requests of `ApiService`. Each engine operation serialises its request into
 * a named body (POST) or passes none (GET) and goes through `call`. `call` awaits `callRaw` and
 * reads the JSON object as a response envelope. `callRaw` sends through the engine client when
 * that client serves the URL, else through the stored client. `getQivs` and `getFaucet` skip
 * `call`: the indexer answers a bare array, and the faucet needs a bearer token and object data.
 */
#include "app/data/net/api_service.h"

#include "app/data/net/dio_client.h"
#include "app/data/net/engine_http_client.h"
#include "app/data/net/path_part.h"

// The client is kept as a plain pointer and is never deleted here. A null `client` falls back to
// the second process-wide instance's client.
ApiService::ApiService(QString baseUrl, HttpClient* client, std::optional<QString> authKey)
    : m_baseUrl(std::move(baseUrl)), m_client(client ? client : &DioClient::second().client()),
      m_authKey(std::move(authKey)) {}

// The URL is the base and the path joined with no slash handling, so a base ending in "/" plus
// "/init" gives "//init". Without a body the method keeps the `HttpRequest` default. The auth key
// goes into Authorization as is, with no scheme prefix.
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

// The request is built first because the engine-client check needs its final URL.
QCoro::Task<QJsonObject> ApiService::callRaw(QString path, std::optional<QByteArray> body) {
    HttpRequest request = makeRequest(path, body);
    // The local engine is reached over the engine client's kept-alive connections.
    if (EngineHttpClient::serves(request.url))
        co_return co_await EngineHttpClient::of(*m_client).sendForObject(std::move(request));
    co_return co_await m_client->sendForObject(std::move(request));
}

// Path and body are taken by value so that the failure branch can rebuild the request after the
// await.
QCoro::Task<BaseReponseData<>> ApiService::call(QString path, std::optional<QByteArray> body) {
    const QJsonObject json = co_await callRaw(path, body);
    try {
        co_return BaseReponseData<>::fromJson(json);
    } catch (const ModelError& e) {
        // `makeRequest` depends only on the path, the body and fixed members, so the rebuilt
        // request matches the one sent. The envelope error is reported against that request.
        m_client->failUnexpected(makeRequest(path, body), e.message());
    }
}

// Paths and bodies are built into named locals before `co_await`: g++ 12 mishandles temporaries
// with destructors inside a co_await expression.
QCoro::Task<BaseReponseData<>> ApiService::wgInit(WgInitReq request) {
    const QByteArray body = request.toJsonText();
    co_return co_await call(QStringLiteral("/init"), body);
}

QCoro::Task<BaseReponseData<>> ApiService::wgStart(WgStartReq request) {
    const QByteArray body = request.toJsonText();
    co_return co_await call(QStringLiteral("/start"), body);
}

QCoro::Task<BaseReponseData<>> ApiService::wgClose() {
    co_return co_await call(QStringLiteral("/close"));
}

QCoro::Task<BaseReponseData<>> ApiService::wgGetStatus() {
    co_return co_await call(QStringLiteral("/status"));
}

QCoro::Task<BaseReponseData<>> ApiService::setRouters(QStringList cidrs) {
    const QByteArray body = OrderedJson::fromStringList(cidrs).toCompact();
    co_return co_await call(QStringLiteral("/routers"), body);
}

QCoro::Task<BaseReponseData<>> ApiService::setDNS(WgDnsReq request) {
    const QByteArray body = request.toJsonText();
    co_return co_await call(QStringLiteral("/config/dns"), body);
}

QCoro::Task<BaseReponseData<>> ApiService::getHosts() {
    co_return co_await call(QStringLiteral("/config/hosts"));
}

QCoro::Task<BaseReponseData<>> ApiService::getDevices() {
    co_return co_await call(QStringLiteral("/config/devices"));
}

QCoro::Task<BaseReponseData<>> ApiService::setDevices(WgDeviceReq request) {
    const QByteArray body = request.toJsonText();
    co_return co_await call(QStringLiteral("/config/devices"), body);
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
    // The address is checked before it is joined into the path, so it cannot add segments or a
    // query.
    checkPathPart(walletAddress, QStringLiteral("wallet address"));
    const QString path = QStringLiteral("/qivs/walletaddresses/") + walletAddress;
    HttpRequest request = makeRequest(path, std::nullopt);
    // `sendForArray` is used instead of `call` because the indexer sends a bare array with no
    // envelope.
    co_return co_await m_client->sendForArray(std::move(request));
}

QCoro::Task<BaseReponseData<QJsonObject>> ApiService::getFaucet(GetFaucetReq request, QString token) {
    const QByteArray body = request.toJsonText();
    HttpRequest r = makeRequest(QStringLiteral("/credit"), body);
    // The bearer header is set after `makeRequest`, which may already have added an auth key
    // header.
    r.setHeader("Authorization", "Bearer " + token.toUtf8());
    // A copy is kept because `r` is moved into the send. The failure report needs the request as
    // sent.
    const HttpRequest sent = r;
    const QJsonObject json = co_await m_client->sendForObject(std::move(r));
    try {
        co_return BaseReponseData<QJsonObject>::fromJson(json, readDataObject);
    } catch (const ModelError& e) {
        m_client->failUnexpected(sent, e.message());
    }
}
