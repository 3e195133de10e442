/*
 * Client of the center's Vrek service. `makeRequest` builds URLs under the base and POSTs compact
 * ordered JSON when there is a body. `plain` reads "data" as raw JSON, and `typed` requires it to
 * be an object. `typedInBackground` applies the same rules as `typed` but decodes off the calling
 * thread; only the netmap call uses it. Each public operation chooses a path, an optional body and
 * one of these three readers.
 */
#include "app/data/net/api_vrek.h"

#include "app/base/config/endpoints.h"
#include "app/base/utils/background.h"
#include "app/data/net/dio_client.h"
#include "app/data/net/http_answer.h"
#include "app/data/net/path_part.h"

// A given base URL is used as is, with no trailing-slash trimming.
ApiVrek::ApiVrek(HttpClient* client, std::optional<QString> baseUrl)
    : m_client(client ? client : &DioClient::second().client()),
      m_baseUrl(baseUrl ? *baseUrl : defaultBaseUrl()) {}

// Every trailing slash is removed before "/vrek" is appended, so a center URL ending in "//" still
// gives a single "/vrek" segment. The endpoint is read once, when the object is constructed.
QString ApiVrek::defaultBaseUrl() {
    QString center = Endpoints::current().centerUrl;
    while (center.endsWith(QLatin1Char('/')))
        center.chop(1);
    return center + QStringLiteral("/vrek");
}

// Unlike the engine client, no Authorization header is added here. Any user key travels in the
// body, the path or a "userkey" header.
HttpRequest ApiVrek::makeRequest(const QString& path, const std::optional<OrderedJson>& body) const {
    HttpRequest r;
    r.url = QUrl(m_baseUrl + path);
    if (body) {
        r.method = "POST";
        r.body = body->toCompact();
    }
    return r;
}

QCoro::Task<BaseReponseData<>> ApiVrek::plain(HttpRequest request) {
    // A copy is kept because the request is moved into the send, and a failure is reported against
    // the request as sent.
    const HttpRequest sent = request;
    const QJsonObject json = co_await m_client->sendForObject(std::move(request));
    try {
        co_return BaseReponseData<>::fromJson(json);
    } catch (const ModelError& e) {
        m_client->failUnexpected(sent, e.message());
    }
}

QCoro::Task<BaseReponseData<QJsonObject>> ApiVrek::typed(HttpRequest request) {
    const HttpRequest sent = request;
    const QJsonObject json = co_await m_client->sendForObject(std::move(request));
    try {
        co_return BaseReponseData<QJsonObject>::fromJson(json, readDataObject);
    } catch (const ModelError& e) {
        m_client->failUnexpected(sent, e.message());
    }
}

// Requests are built into named locals before `co_await`: g++ 12 mishandles temporaries with
// destructors inside a co_await expression.
QCoro::Task<BaseReponseData<>> ApiVrek::getKeys(QString userkey) {
    const CenterVrekKeysReq body{userkey};
    HttpRequest request = makeRequest(QStringLiteral("/chain/keys"), body.toOrderedJson());
    co_return co_await plain(std::move(request));
}

QCoro::Task<BaseReponseData<QJsonObject>> ApiVrek::getValues(QString userkey, QStringList keys) {
    const CenterVrekValuesReq body{userkey, keys};
    HttpRequest request = makeRequest(QStringLiteral("/chain/get"), body.toOrderedJson());
    co_return co_await typed(std::move(request));
}

QCoro::Task<BaseReponseData<QJsonObject>> ApiVrek::updateValues(CenterVrekUpdateReq body) {
    HttpRequest request = makeRequest(QStringLiteral("/chain/update"), body.toOrderedJson());
    co_return co_await typed(std::move(request));
}

QCoro::Task<BaseReponseData<>> ApiVrek::getConfig(std::optional<QString> userkey) {
    // This is a GET: the optional user key goes in a "userkey" header, not in a body.
    HttpRequest request = makeRequest(QStringLiteral("/config"), std::nullopt);
    if (userkey)
        request.setHeader("userkey", userkey->toUtf8());
    co_return co_await plain(std::move(request));
}

QCoro::Task<BaseReponseData<QJsonObject>> ApiVrek::getDataSource(QString userkey) {
    // The key becomes a path segment, so it is checked before it is joined.
    checkPathPart(userkey, QStringLiteral("user key"));
    HttpRequest request = makeRequest(QStringLiteral("/datasource/") + userkey, std::nullopt);
    co_return co_await typed(std::move(request));
}

QCoro::Task<BaseReponseData<QJsonObject>> ApiVrek::getTeamInfo(QString devicePubkey, QString userkey) {
    checkPathPart(userkey, QStringLiteral("user key"));
    checkPathPart(devicePubkey, QStringLiteral("device public key"));
    // The path puts the user key first and then the device key, the reverse of the parameter
    // order.
    const QString path = QStringLiteral("/netmap/") + userkey + QLatin1Char('/') + devicePubkey;
    HttpRequest request = makeRequest(path, std::nullopt);
    co_return co_await typedInBackground(std::move(request));
}

QCoro::Task<BaseReponseData<QJsonObject>> ApiVrek::typedInBackground(HttpRequest request) {
    const HttpRequest sent = request;
    // The client returns the body undecoded, so JSON parsing happens in the background task below.
    request.plainText = true; // the body is decoded below, off this thread
    HttpResponse response = co_await m_client->send(std::move(request));
    struct Decoded {
        std::optional<BaseReponseData<QJsonObject>> envelope;
        std::optional<HttpError> error;
    };
    // The same rules and texts as `typed`: a JSON body, an object, a readable envelope.
    auto work = [sent, response = std::move(response)]() mutable {
        Decoded d;
        if (auto e = HttpAnswer::decodeJson(sent, response)) {
            d.error = std::move(e);
        } else if (!response.json.isObject()) {
            d.error = HttpAnswer::shapeError(sent, response, "object");
        } else {
            try {
                d.envelope = BaseReponseData<QJsonObject>::fromJson(response.json.toObject(), readDataObject);
            } catch (const ModelError& e) {
                // Status 200 is reported because the transport succeeded and only the envelope
                // shape failed.
                d.error = HttpError(HttpError::Kind::BadBody,
                                    QStringLiteral("Unexpected answer: ") + e.message(), sent.url, 200);
            }
        }
        return d;
    };
    // Decoding runs through `runInBackground`, and the result, or the failure, returns here.
    Decoded decoded = co_await runInBackground(std::move(work));
    // Errors from decoding go through `fail` with the original request, giving the same texts as
    // the `typed` path.
    if (decoded.error)
        m_client->fail(sent, *decoded.error);
    BaseReponseData<QJsonObject> envelope = std::move(*decoded.envelope);
    co_return envelope;
}

QCoro::Task<BaseReponseData<QJsonObject>> ApiVrek::qivRegister(CenterVrekUpdateReq body) {
    HttpRequest request = makeRequest(QStringLiteral("/qiv/register"), body.toOrderedJson());
    co_return co_await typed(std::move(request));
}

QCoro::Task<BaseReponseData<>> ApiVrek::setDevice(OrderedJson body) {
    // The caller's ordered JSON is sent as is, keeping its key order.
    HttpRequest request = makeRequest(QStringLiteral("/device"), body);
    co_return co_await plain(std::move(request));
}
