/*
 * Builds the error texts and `HttpError` values used to judge an HTTP answer: bad status, empty or
 * unparsable JSON, and the wrong JSON shape. `decodeJson` also fills `response.json` on success,
 * so a caller checks the status with `statusError`, then the body with `decodeJson`, then the
 * shape with `shapeError`.
 */
#include "app/data/net/http_answer.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace HttpAnswer {

QString hostText(const QUrl& url) {
    return url.port() >= 0 ? QStringLiteral("%1:%2").arg(url.host()).arg(url.port()) : url.host();
}

QString durationText(qint64 ms) {
    // For example, 15000 gives "15 s", while 1500 gives "1500 ms".
    return ms % 1000 == 0 ? QStringLiteral("%1 s").arg(ms / 1000) : QStringLiteral("%1 ms").arg(ms);
}

std::optional<HttpError> statusError(const QUrl& url, int status, const QString& reason,
                                     const QByteArray& body) {
    if (status >= 200 && status <= 299)
        return std::nullopt;
    const QString text =
        reason.isEmpty() ? QStringLiteral("Server %1 answered with status %2").arg(hostText(url)).arg(status)
                         : QStringLiteral("Server %1 answered with status %2 (%3)")
                               .arg(hostText(url))
                               .arg(status)
                               .arg(reason);
    return HttpError(HttpError::Kind::BadStatus, text, url, status, body);
}

std::optional<HttpError> decodeJson(const HttpRequest& request, HttpResponse& response) {
    if (request.plainText)
        return std::nullopt;
    const QUrl& url = request.url;
    // A body of only whitespace counts as empty; this error carries no body, unlike the parse
    // error below.
    if (response.body.trimmed().isEmpty())
        return HttpError(HttpError::Kind::BadBody,
                         QStringLiteral("Server %1 sent an empty answer").arg(hostText(url)), url,
                         response.status);
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(response.body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return HttpError(HttpError::Kind::BadBody,
                         QStringLiteral("Server %1 sent an answer that is not JSON").arg(hostText(url)), url,
                         response.status, response.body);
    // A document parsed without error is taken as an object or an array; a plain-text request
    // never gets here, so its `json` stays unset.
    response.json = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    return std::nullopt;
}

HttpError shapeError(const HttpRequest& request, const HttpResponse& response, const char* shape) {
    // The host is given without its port here, unlike the other texts, which use `hostText`.
    return HttpError(HttpError::Kind::BadBody,
                     QStringLiteral("Server %1 sent an answer that is not a JSON %2")
                         .arg(request.url.host(), QLatin1String(shape)),
                     request.url, response.status);
}

} // namespace HttpAnswer
