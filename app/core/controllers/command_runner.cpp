/*
 * Runs a local program and performs an HTTP GET for the controllers. A program that cannot start
 * throws TunnelError, and so does a request that gets no HTTP answer at all.
 */
#include "app/core/controllers/command_runner.h"

#include <QCoroNetworkReply>
#include <QCoroProcess>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>

QCoro::Task<CommandResult> ProcessCommandRunner::run(QString program, QStringList arguments,
                                                     QString workingDirectory) {
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    const bool started = co_await qCoro(process).start(program, arguments);
    if (!started)
        throw TunnelError(QStringLiteral("Could not start ") + program);
    // The wait is capped at 60 s, and the output is read whatever state the process is in
    // afterwards.
    co_await qCoro(process).waitForFinished(60000);
    CommandResult r;
    // A process that crashed reports -1 instead of its exit code.
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    r.errorOutput = QString::fromLocal8Bit(process.readAllStandardError());
    co_return r;
}

struct NetworkHttpGetter::Impl {
    QNetworkAccessManager nam;
};

NetworkHttpGetter::NetworkHttpGetter() : d(std::make_unique<Impl>()) {}
NetworkHttpGetter::~NetworkHttpGetter() = default;

QCoro::Task<HttpGetter::Reply> NetworkHttpGetter::get(QString url) {
    QNetworkRequest request{QUrl(url)};
    // The transfer times out after 15 s, and DNS-over-HTTPS JSON is asked for.
    request.setTransferTimeout(15000);
    request.setRawHeader("Accept", "application/dns-json");
    std::unique_ptr<QNetworkReply> reply(co_await d->nam.get(request));
    Reply r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 with an error means no HTTP answer arrived. An answer with an HTTP error status,
    // such as 404, is returned as a reply, not thrown.
    if (r.status == 0 && reply->error() != QNetworkReply::NoError)
        throw TunnelError(reply->errorString());
    r.body = reply->readAll();
    co_return r;
}
