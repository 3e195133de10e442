/*
 * Runs the DNS-over-HTTPS GET requests through a network access manager owned by the getter. Each
 * request asks for the JSON DNS answer form and gives up after 15 seconds.
 */
#include "app/core/controllers/network_http_getter.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

struct NetworkHttpGetter::Impl {
    QNetworkAccessManager nam;
};

NetworkHttpGetter::NetworkHttpGetter() : d(std::make_unique<Impl>()) {}
NetworkHttpGetter::~NetworkHttpGetter() = default;

QCoro::Task<HttpGetter::Reply> NetworkHttpGetter::get(QString url) {
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(15000);
    request.setRawHeader("Accept", "application/dns-json");
    std::unique_ptr<QNetworkReply> reply(co_await d->nam.get(request));
    Reply r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only a reply with no HTTP status and a network error throws. An HTTP error status such as
    // 404 still comes back as a reply with its status and body.
    if (r.status == 0 && reply->error() != QNetworkReply::NoError)
        throw TunnelError(reply->errorString());
    r.body = reply->readAll();
    co_return r;
}
