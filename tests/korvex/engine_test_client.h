/*
 * Sends one HTTP request to a local API port and blocks until the reply arrives or ten seconds
 * pass, then packs the status, the raw body and the body parsed as a JSON object into an Answer.
 * Callers pick a port with freePort, then read the envelope through code() and data(). An
 * Authorization header is sent only when a key is given.
 */
#pragma once

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTimer>

#include <optional>

// A plain HTTP client for the stand-in engine's local API.
namespace EngineTestClient {

struct Answer {
    int status = 0;
    QByteArray body;
    QJsonObject json;
    // Yields -1 when the body had no "code" member, was not a JSON object, or held a non-numeric
    // code.
    int code() const { return json.value(QLatin1String("code")).toInt(-1); }
    QJsonValue data() const { return json.value(QLatin1String("data")); }
};

inline int freePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

inline Answer call(QNetworkAccessManager& nam, const QByteArray& method, int port, const QString& path,
                   const std::optional<QString>& key, const QByteArray& body = {}) {
    QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (key)
        req.setRawHeader("Authorization", key->toUtf8());
    QNetworkReply* reply = method == "GET" ? nam.get(req) : nam.sendCustomRequest(req, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The timer also quits the loop, so a server that never answers returns after ten seconds with
    // whatever the reply holds by then.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    Answer a;
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.body = reply->readAll();
    a.json = QJsonDocument::fromJson(a.body).object();
    reply->deleteLater();
    return a;
}

} // namespace EngineTestClient
