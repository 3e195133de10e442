/*
 * Answers GET lookups under the base path's "/qivs/walletaddresses/" prefix with the JSON array
 * the injected source returns for one bech32 "tev" address. Checks run in a fixed order: path
 * shape (404), method (405), address (400), missing source (503).
 */
#include "indexer_server.h"

#include "app/core/keys/bech32.h"

namespace {
StandinAnswer error(int status, const QString& msg) {
    return StandinHttp::json(status, QJsonObject{{QStringLiteral("error"), msg}});
}
} // namespace

StandinAnswer IndexerServer::handle(const StandinRequest& request) const {
    const QString prefix = QLatin1String(kBasePath) + QStringLiteral("/qivs/walletaddresses/");
    const QString path = QString::fromUtf8(request.path);
    if (!path.startsWith(prefix))
        return error(404, QStringLiteral("not found"));
    // Everything after the prefix is the address; a further slash, as in ".../tev1abc/extra",
    // makes the path unknown rather than a bad address.
    const QString address = path.mid(prefix.size());
    if (address.contains(QLatin1Char('/')))
        return error(404, QStringLiteral("not found"));
    if (request.method != "GET")
        return error(405, QStringLiteral("method not allowed"));
    if (!Bech32::decodeAddress(QStringLiteral("tev"), address))
        return error(400, QStringLiteral("not a wallet address"));
    if (!m_source)
        return error(503, QStringLiteral("the indexer has no registry source"));
    return StandinHttp::json(200, m_source(address));
}
