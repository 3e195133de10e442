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
class QNetworkCookieJar;

// The standard answer limits of the program's HTTP clients. Every client that talks to the engine
// or the center applies the same rules (answer cap, request deadline, watcher ending with its
// request).
namespace HttpLimits {
// A network map (devices, services, relays of the whole network) from the center or the engine.
inline constexpr qint64 networkMapBodyBytes = 64ll * 1024 * 1024;
// Every other answer of the engine's local API and small lookups (DNS-over-HTTPS, registration).
inline constexpr qint64 engineBodyBytes = 4ll * 1024 * 1024;
} // namespace HttpLimits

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
// on and restarts with every piece of answer data; the request deadline bounds the whole exchange
// (a server that drips one byte per receive time-out cannot hold a request open). An answer body
// longer than `maxBodyBytes` is cut off and fails the request (counted as it arrives, after
// decompression, so an endless body never grows past the limit). A status outside 200-299, a
// failed connection, a connection lost before the whole body arrived, a time-out and (for JSON
// answers) an empty or unparsable body throw HttpError. The time-out watcher of a request ends
// with it. Requests to the local engine's kind of address (`EngineHttpClient::serves`) go over the
// engine client of this client, which checks each connection's peer before it sends the auth key.
// Each client keeps its own cookies: what one server set for one client is never sent by another.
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

    // Limits of one client instance (see `HttpLimits` for the standard values).
    // The longest answer body accepted, in bytes.
    qint64 maxBodyBytes() const { return m_maxBodyBytes; }
    void setMaxBodyBytes(qint64 bytes) { m_maxBodyBytes = bytes; }
    // The longest a whole exchange may take, from sending to the last byte of the answer. Unless set
    // explicitly it is the connect time-out plus twice the receive time-out, so raising the receive
    // time-out (the Qiv registration) raises it too.
    qint64 requestDeadlineMs() const;
    void setRequestDeadlineMs(qint64 ms) { m_requestDeadlineMs = ms; }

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
    // The calling thread's network manager, which every client of the thread sends through.
    static QNetworkAccessManager& threadManager();

    qint64 m_connectTimeoutMs = 15000;
    qint64 m_receiveTimeoutMs = 15000;
    qint64 m_maxBodyBytes = HttpLimits::engineBodyBytes;
    qint64 m_requestDeadlineMs = 0; // 0: derived from the time-outs
    std::vector<std::shared_ptr<HttpInterceptor>> m_interceptors;
    std::unique_ptr<QNetworkCookieJar> m_cookies;
};
