#include "app/data/net/api_vrek.h"

#include "app/core/config/endpoints.h"
#include "app/data/net/dio_client.h"
#include "app/data/net/path_part.h"

ApiVrek::ApiVrek(HttpClient* client, std::optional<QString> baseUrl)
    : m_client(client ? client : &DioClient::second().client()),
      m_baseUrl(baseUrl ? *baseUrl : defaultBaseUrl()) {}

QString ApiVrek::defaultBaseUrl() {
    QString center = Endpoints::current().centerUrl;
    while (center.endsWith(QLatin1Char('/')))
        center.chop(1);
    return center + QStringLiteral("/vrek");
}

HttpRequest ApiVrek::makeRequest(const QString& path, const std::optional<OrderedJson>& body) const {
    HttpRequest r;
    r.url = QUrl(m_baseUrl + path);
    if (body) {
        r.method = "POST";
        r.body = body->toCompact();
    }
    return r;
}

QCoro::Task<QJsonObject> ApiVrek::send(HttpRequest request) {
    const QUrl url = request.url;
    const HttpResponse response = co_await m_client->send(std::move(request));
    if (!response.json.isObject())
        throw HttpError(HttpError::Kind::BadBody,
                        QStringLiteral("Server %1 sent an answer that is not a JSON object").arg(url.host()),
                        url, response.status);
    co_return response.json.toObject();
}

QCoro::Task<BaseReponseData<>> ApiVrek::plain(HttpRequest request) {
    const QUrl url = request.url;
    const QJsonObject json = co_await send(std::move(request));
    try {
        co_return BaseReponseData<>::fromJson(json);
    } catch (const ModelError& e) {
        throw HttpError(HttpError::Kind::BadBody, QStringLiteral("Unexpected answer: ") + e.message(), url,
                        200);
    }
}

QCoro::Task<BaseReponseData<QJsonObject>> ApiVrek::typed(HttpRequest request) {
    const QUrl url = request.url;
    const QJsonObject json = co_await send(std::move(request));
    try {
        co_return BaseReponseData<QJsonObject>::fromJson(json, readDataObject);
    } catch (const ModelError& e) {
        throw HttpError(HttpError::Kind::BadBody, QStringLiteral("Unexpected answer: ") + e.message(), url,
                        200);
    }
}

QCoro::Task<BaseReponseData<>> ApiVrek::getKeys(QString userkey) {
    co_return co_await plain(
        makeRequest(QStringLiteral("/chain/keys"), CenterVrekKeysReq{userkey}.toOrderedJson()));
}

QCoro::Task<BaseReponseData<QJsonObject>> ApiVrek::getValues(QString userkey, QStringList keys) {
    co_return co_await typed(
        makeRequest(QStringLiteral("/chain/get"), CenterVrekValuesReq{userkey, keys}.toOrderedJson()));
}

QCoro::Task<BaseReponseData<QJsonObject>> ApiVrek::updateValues(CenterVrekUpdateReq request) {
    co_return co_await typed(makeRequest(QStringLiteral("/chain/update"), request.toOrderedJson()));
}

QCoro::Task<BaseReponseData<>> ApiVrek::getConfig(std::optional<QString> userkey) {
    HttpRequest r = makeRequest(QStringLiteral("/config"), std::nullopt);
    if (userkey)
        r.setHeader("userkey", userkey->toUtf8());
    co_return co_await plain(std::move(r));
}

QCoro::Task<BaseReponseData<QJsonObject>> ApiVrek::getDataSource(QString userkey) {
    checkPathPart(userkey, QStringLiteral("user key"));
    co_return co_await typed(makeRequest(QStringLiteral("/datasource/") + userkey, std::nullopt));
}

QCoro::Task<BaseReponseData<QJsonObject>> ApiVrek::getTeamInfo(QString devicePubkey, QString userkey) {
    checkPathPart(userkey, QStringLiteral("user key"));
    checkPathPart(devicePubkey, QStringLiteral("device public key"));
    co_return co_await typed(
        makeRequest(QStringLiteral("/netmap/") + userkey + QLatin1Char('/') + devicePubkey, std::nullopt));
}

QCoro::Task<BaseReponseData<QJsonObject>> ApiVrek::qivRegister(CenterVrekUpdateReq request) {
    co_return co_await typed(makeRequest(QStringLiteral("/qiv/register"), request.toOrderedJson()));
}

QCoro::Task<BaseReponseData<>> ApiVrek::setDevice(OrderedJson body) {
    co_return co_await plain(makeRequest(QStringLiteral("/device"), body));
}
