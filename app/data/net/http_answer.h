#pragma once

#include "app/data/net/http_client.h"
#include "app/data/net/http_error.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// How an HTTP answer is judged, as texts and error kinds the callers rely on: a status outside
// 200-299 is a bad status, a JSON answer must be a non-empty JSON document. The engine's own
// client (`EngineHttpClient`) judges its answers through these.
namespace HttpAnswer {

// "host:port" (or the host alone) for error texts.
QString hostText(const QUrl& url);
// "15 s", or "1500 ms" for a time that is not whole seconds.
QString durationText(qint64 ms);

// The error of a status outside 200-299 (none for a success status). `reason` is the reason
// phrase of the status line; `body` is kept with the error (it may hold the server's envelope).
std::optional<HttpError> statusError(const QUrl& url, int status, const QString& reason,
                                     const QByteArray& body);
// Decodes the body of a JSON answer into `response.json` (an object or an array); answers the
// error of an empty or unparsable body. Plain-text requests are left as they are.
std::optional<HttpError> decodeJson(const HttpRequest& request, HttpResponse& response);
// The error of a JSON answer of the wrong shape (`shape` "object" or "array").
HttpError shapeError(const HttpRequest& request, const HttpResponse& response, const char* shape);

} // namespace HttpAnswer
