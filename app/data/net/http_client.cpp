#include "app/data/net/http_client.h"

#include "app/base/platform/platform.h"
#include "app/data/net/engine_http_client.h"

#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>

#include <algorithm>

QByteArray HttpRequest::header(const QByteArray& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

bool HttpRequest::hasHeader(const QByteArray& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void HttpRequest::setHeader(const QByteArray& name, const QByteArray& value) {
    for (auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return;
        }
    }
    headers.append({name, value});
}

HttpClient::HttpClient(QObject* parent) : QObject(parent), m_cookies(std::make_unique<QNetworkCookieJar>()) {}

QNetworkAccessManager& HttpClient::threadManager() {
    // One manager per thread for every client, so that all of them share its pool of kept-alive
    // connections (a manager of each client's own would open connections of its own to the same
    // servers) and its one network thread. It ends with its thread. Its own cookie jar is not used:
    // each client keeps its cookies itself.
    thread_local QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        auto* made = new QNetworkAccessManager;
        // The program points the system proxy at the engine's own local proxies; its control traffic
        // (engine API, center, indexer) must not loop through them.
        made->setProxy(QNetworkProxy::NoProxy);
        QObject::connect(
            QThread::currentThread(), &QThread::finished, made, [made] { delete made; },
            Qt::DirectConnection);
        manager = made;
    }
    return *manager;
}

HttpClient::~HttpClient() = default;

void HttpClient::addInterceptor(std::shared_ptr<HttpInterceptor> interceptor) {
    m_interceptors.push_back(std::move(interceptor));
}

void HttpClient::fail(const HttpRequest& request, HttpError error) {
    for (const auto& i : m_interceptors)
        i->onError(request, error);
    throw error;
}

namespace {

QString hostText(const QUrl& url) {
    return url.port() >= 0 ? QStringLiteral("%1:%2").arg(url.host()).arg(url.port()) : url.host();
}

QString seconds(qint64 ms) {
    return ms % 1000 == 0 ? QStringLiteral("%1 s").arg(ms / 1000) : QStringLiteral("%1 ms").arg(ms);
}

// Shared between a request and its time-out watcher.
struct Watch {
    QPointer<QNetworkReply> reply;
    bool sent = false;        // the request has been written: the receive time-out applies
    qint64 deadline = 0;      // connect or receive deadline, on the clock's scale
    qint64 finalDeadline = 0; // the request deadline
    bool timedOut = false;    // aborted by the watcher
    bool timedOutConnecting = false;
    bool pastDeadline = false;
    bool tooLarge = false; // aborted because the body passed the limit
    QByteArray body;       // the answer body as it arrives
    // Stopped when the request ends: the watcher wakes at once and ends with it.
    SleepScope sleeps;
};

// Sleeps until the current deadline; a deadline moved by new data makes it sleep again.
QCoro::Task<void> watchTimeouts(std::shared_ptr<Watch> watch) {
    Clock& clock = Platform::clock();
    for (;;) {
        const qint64 now = clock.nowMs();
        const qint64 due = std::min(watch->deadline, watch->finalDeadline);
        if (now >= due) {
            watch->timedOut = true;
            watch->timedOutConnecting = !watch->sent;
            watch->pastDeadline = now >= watch->finalDeadline;
            if (watch->reply)
                watch->reply->abort();
            co_return;
        }
        const bool slept = co_await clock.sleep(due - now, &watch->sleeps);
        if (!slept)
            co_return; // the request ended
    }
}

} // namespace

qint64 HttpClient::requestDeadlineMs() const {
    return m_requestDeadlineMs > 0 ? m_requestDeadlineMs : m_connectTimeoutMs + 2 * m_receiveTimeoutMs;
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
    // The engine's address gets the auth key: it goes only over a connection whose peer is checked.
    if (EngineHttpClient::serves(request.url))
        co_return co_await EngineHttpClient::of(*this).send(std::move(request));
    for (const auto& i : m_interceptors)
        i->onRequest(request);

    if (!request.url.isValid() ||
        (request.url.scheme() != QLatin1String("http") && request.url.scheme() != QLatin1String("https")))
        fail(request, HttpError(HttpError::Kind::InvalidRequest, QStringLiteral("Invalid request address"),
                                request.url));

    QNetworkRequest req(request.url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    for (const auto& h : request.headers)
        req.setRawHeader(h.first, h.second);
    // Redirects stay on the same origin, so a header meant for one host never reaches another.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    req.setTransferTimeout(0); // the watcher below keeps the time-outs
    // The thread's manager is shared by every client: cookies come from this client's jar only.
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    const QList<QNetworkCookie> cookies = m_cookies->cookiesForUrl(request.url);
    if (!cookies.isEmpty() && !request.hasHeader("Cookie"))
        req.setHeader(QNetworkRequest::CookieHeader, QVariant::fromValue(cookies));

    const qint64 connectTimeout = m_connectTimeoutMs;
    const qint64 receiveTimeout = m_receiveTimeoutMs;
    const qint64 requestDeadline = requestDeadlineMs();
    const qint64 maxBody = m_maxBodyBytes;
    QNetworkAccessManager& manager = threadManager();
    QNetworkReply* raw = request.body.isEmpty() && request.method == "GET"
                             ? manager.get(req)
                             : manager.sendCustomRequest(req, request.method, request.body);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        raw, [](QNetworkReply* r) { r->deleteLater(); });

    auto watch = std::make_shared<Watch>();
    watch->reply = raw;
    Clock& clock = Platform::clock();
    watch->deadline = clock.nowMs() + connectTimeout;
    watch->finalDeadline = clock.nowMs() + requestDeadline;
    QObject::connect(raw, &QNetworkReply::requestSent, raw, [watch, receiveTimeout] {
        watch->sent = true;
        watch->deadline = Platform::clock().nowMs() + receiveTimeout;
    });
    // The body is taken out of the reply as it arrives, so the reply never holds more than one
    // piece and the limit is checked before anything grows past it.
    auto take = [watch, maxBody] {
        QNetworkReply* r = watch->reply;
        if (!r || watch->tooLarge || !r->isOpen())
            return;
        const QVariant declared = r->header(QNetworkRequest::ContentLengthHeader);
        if (declared.isValid() && declared.toLongLong() > maxBody) {
            watch->tooLarge = true;
            r->abort();
            return;
        }
        const qint64 available = r->bytesAvailable();
        if (watch->body.size() + available > maxBody) {
            watch->tooLarge = true;
            r->abort();
            return;
        }
        watch->body.append(r->read(available));
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [watch, receiveTimeout, take] {
        watch->sent = true;
        watch->deadline = Platform::clock().nowMs() + receiveTimeout;
        take();
    });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [watch, receiveTimeout, take] {
        watch->sent = true;
        watch->deadline = Platform::clock().nowMs() + receiveTimeout;
        take();
    });
    watchTimeouts(watch);

    if (!raw->isFinished())
        co_await qCoro(raw).waitForFinished();
    take();
    watch->sleeps.stop();

    const QUrl url = request.url;
    if (watch->tooLarge)
        fail(request, HttpError(HttpError::Kind::TooLarge,
                                QStringLiteral("Server %1 sent an answer larger than %2 bytes")
                                    .arg(hostText(url))
                                    .arg(maxBody),
                                url));
    if (watch->timedOut) {
        if (watch->pastDeadline)
            fail(request, HttpError(HttpError::Kind::DeadlineExceeded,
                                    QStringLiteral("Request to %1 did not complete within %2")
                                        .arg(hostText(url), seconds(requestDeadline)),
                                    url));
        if (watch->timedOutConnecting)
            fail(request, HttpError(HttpError::Kind::ConnectTimeout,
                                    QStringLiteral("Connection to %1 timed out after %2")
                                        .arg(hostText(url), seconds(connectTimeout)),
                                    url));
        fail(request,
             HttpError(
                 HttpError::Kind::ReceiveTimeout,
                 QStringLiteral("No answer from %1 within %2").arg(hostText(url), seconds(receiveTimeout)),
                 url));
    }

    const QVariant statusAttr = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;
    const QVariant setCookies = raw->header(QNetworkRequest::SetCookieHeader);
    if (status != 0 && setCookies.isValid())
        m_cookies->setCookiesFromUrl(setCookies.value<QList<QNetworkCookie>>(), raw->url());
    const QByteArray body = watch->body;
    const QNetworkReply::NetworkError code = raw->error();
    if (status == 0) {
        if (code == QNetworkReply::ConnectionRefusedError)
            fail(request, HttpError(HttpError::Kind::ConnectionRefused,
                                    QStringLiteral("Connection refused by %1").arg(hostText(url)), url));
        if (code == QNetworkReply::OperationCanceledError)
            fail(request, HttpError(HttpError::Kind::Cancelled, QStringLiteral("Request cancelled"), url));
        fail(request,
             HttpError(HttpError::Kind::Network,
                       QStringLiteral("Network error with %1: %2").arg(hostText(url), raw->errorString()),
                       url));
    }
    if (status < 200 || status > 299) {
        const QString reason = raw->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        fail(
            request,
            HttpError(HttpError::Kind::BadStatus,
                      reason.isEmpty()
                          ? QStringLiteral("Server %1 answered with status %2").arg(hostText(url)).arg(status)
                          : QStringLiteral("Server %1 answered with status %2 (%3)")
                                .arg(hostText(url))
                                .arg(status)
                                .arg(reason),
                      url, status, body));
    }
    // A success status with a transport error: the connection broke before the whole body came.
    if (code != QNetworkReply::NoError)
        fail(request,
             HttpError(
                 HttpError::Kind::Truncated,
                 QStringLiteral("Answer from %1 was cut short: %2").arg(hostText(url), raw->errorString()),
                 url, status));

    HttpResponse response;
    response.status = status;
    response.body = body;
    if (!request.plainText) {
        if (body.trimmed().isEmpty())
            fail(request,
                 HttpError(HttpError::Kind::BadBody,
                           QStringLiteral("Server %1 sent an empty answer").arg(hostText(url)), url, status));
        QJsonParseError parseError{};
        const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            fail(request,
                 HttpError(HttpError::Kind::BadBody,
                           QStringLiteral("Server %1 sent an answer that is not JSON").arg(hostText(url)),
                           url, status, body));
        response.json = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    }
    for (const auto& i : m_interceptors)
        i->onResponse(request, response);
    co_return response;
}

QCoro::Task<HttpResponse> HttpClient::get(const QUrl& url) {
    HttpRequest r;
    r.url = url;
    co_return co_await send(std::move(r));
}

QCoro::Task<HttpResponse> HttpClient::post(const QUrl& url, const QByteArray& jsonBody) {
    HttpRequest r;
    r.method = "POST";
    r.url = url;
    r.body = jsonBody;
    co_return co_await send(std::move(r));
}

namespace {
HttpError badShape(const HttpRequest& request, const HttpResponse& response, const char* shape) {
    return HttpError(HttpError::Kind::BadBody,
                     QStringLiteral("Server %1 sent an answer that is not a JSON %2")
                         .arg(request.url.host(), QLatin1String(shape)),
                     request.url, response.status);
}
} // namespace

QCoro::Task<QJsonObject> HttpClient::sendForObject(HttpRequest request) {
    const HttpRequest sent = request;
    const HttpResponse response = co_await send(std::move(request));
    if (!response.json.isObject())
        fail(sent, badShape(sent, response, "object"));
    co_return response.json.toObject();
}

QCoro::Task<QJsonArray> HttpClient::sendForArray(HttpRequest request) {
    const HttpRequest sent = request;
    const HttpResponse response = co_await send(std::move(request));
    if (!response.json.isArray())
        fail(sent, badShape(sent, response, "array"));
    co_return response.json.toArray();
}

void HttpClient::failUnexpected(const HttpRequest& request, const QString& detail) {
    fail(request, HttpError(HttpError::Kind::BadBody, QStringLiteral("Unexpected answer: ") + detail,
                            request.url, 200));
}
