/*
 * Serves five fixed files from the ":/docs/" Qt resource tree, mapping "/" to index.html and
 * "/files/<name>" to <name>. The name list is checked before the method, so an unknown path
 * answers 404 and never 405.
 */
#include "docs_site.h"

#include <QFile>

namespace DocsSite {

StandinAnswer handle(const StandinRequest& request) {
    QByteArray name = request.path == "/" ? QByteArray("index.html") : QByteArray();
    if (request.path.startsWith("/files/"))
        name = request.path.mid(7);
    static const QList<QByteArray> pages{"index.html", "service.html", "policy.html", "faq.html",
                                         "style.css"};
    if (!pages.contains(name))
        return StandinHttp::answer(404, 404, QStringLiteral("not found"));
    if (request.method != "GET")
        return StandinHttp::answer(405, 405, QStringLiteral("method not allowed"));
    QFile file(QStringLiteral(":/docs/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        return StandinHttp::answer(404, 404, QStringLiteral("not found"));
    // Only style.css ends in ".css"; every other listed name is served as HTML.
    const QByteArray type = name.endsWith(".css") ? "text/css; charset=utf-8" : "text/html; charset=utf-8";
    return StandinAnswer{200, file.readAll(), type};
}

} // namespace DocsSite
