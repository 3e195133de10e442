#pragma once

#include "app/data/net/http_error.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

#include <memory>
#include <vector>

class QNetworkAccessManager;

// One request as the interceptors see it. Header names are compared case-insensitively; the
// headers go out in the order they were set.
struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;        // sent as is (compact JSON for the API clients)
    bool plainText = false; // the answer is text, not JSON

    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // Replaces an existing header in place, else appends it.
    void setHeader(const QByteArray& name, const QByteArray& value);
};

struct HttpResponse {
    int status = 0;
    QByteArray body;
    QJsonValue json; // the decoded body (an object or an array); undefined for plain-text answers
};

// Hooks run in order for every request, answer and error.
class HttpInterceptor {
public:
    virtual ~HttpInterceptor() = default;
    virtual void onRequest(HttpRequest& request) { Q_UNUSED(request); }
    virtual void onResponse(const HttpRequest& request, HttpResponse& response) {
        Q_UNUSED(request);
        Q_UNUSED(response);
    }
    virtual void onError(const HttpRequest& request, HttpError& error) {
        Q_UNUSED(request);
        Q_UNUSED(error);
    }
};

// A configured HTTP client on QNetworkAccessManager. Requests run as coroutines on the calling
// (user-interface) thread and may overlap. Time-outs are measured on `Platform::clock()`:
// the connect time-out runs until the request has been written, the receive time-out from then
// on and restarts with every piece of answer data. A status outside 200-299, a failed connection,
// a time-out and (for JSON answers) an empty or unparsable body throw HttpError.
class HttpClient : public QObject {
    Q_OBJECT
public:
    // A client with no interceptors; `DioClient` adds the standard ones.
    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;

    qint64 connectTimeoutMs() const { return m_connectTimeoutMs; }
    qint64 receiveTimeoutMs() const { return m_receiveTimeoutMs; }
    void setConnectTimeoutMs(qint64 ms) { m_connectTimeoutMs = ms; }
    void setReceiveTimeoutMs(qint64 ms) { m_receiveTimeoutMs = ms; }

    void addInterceptor(std::shared_ptr<HttpInterceptor> interceptor);
    const std::vector<std::shared_ptr<HttpInterceptor>>& interceptors() const { return m_interceptors; }

    QCoro::Task<HttpResponse> send(HttpRequest request);

    QCoro::Task<HttpResponse> get(const QUrl& url);
    QCoro::Task<HttpResponse> post(const QUrl& url, const QByteArray& jsonBody);

    // Runs the error interceptors on `error` and throws it. The API clients use it for answers that
    // arrive fine but do not have the shape they expect.
    [[noreturn]] void fail(const HttpRequest& request, HttpError error);

    // Sends the request and answers its body as a JSON object (or array); a body of another shape
    // fails through `fail` as a bad body.
    QCoro::Task<QJsonObject> sendForObject(HttpRequest request);
    QCoro::Task<QJsonArray> sendForArray(HttpRequest request);
    // Fails through `fail` for an answer whose envelope does not decode.
    [[noreturn]] void failUnexpected(const HttpRequest& request, const QString& detail);

private:
    QNetworkAccessManager* m_manager;
    qint64 m_connectTimeoutMs = 15000;
    qint64 m_receiveTimeoutMs = 15000;
    std::vector<std::shared_ptr<HttpInterceptor>> m_interceptors;
};
