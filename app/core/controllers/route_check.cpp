#include "app/core/controllers/route_check.h"

#include "app/core/controllers/tunnel_deps.h"

namespace RouteCheck {

bool isDottedIpv4(const QString& text) {
    const QStringList pieces = text.split(QLatin1Char('.'));
    if (pieces.size() != 4)
        return false;
    for (const QString& p : pieces) {
        if (p.isEmpty() || p.size() > 3 || (p.size() > 1 && p.startsWith(QLatin1Char('0'))))
            return false;
        for (const QChar c : p) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        if (p.toInt() > 255)
            return false;
    }
    return true;
}

bool isIpv4Route(const QString& text) {
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (slash < 0 || !isDottedIpv4(text.left(slash)))
        return false;
    const QString prefix = text.mid(slash + 1);
    if (prefix.isEmpty() || prefix.size() > 2 || (prefix.size() > 1 && prefix.startsWith(QLatin1Char('0'))))
        return false;
    for (const QChar c : prefix) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return prefix.toInt() <= 32;
}

bool isHostRoute(const QString& text) {
    return text.endsWith(QLatin1String("/32")) && isDottedIpv4(text.chopped(3));
}

namespace {
QStringList keep(const QStringList& routes, const QString& source, bool (*valid)(const QString&),
                 const char* what) {
    QStringList kept;
    for (const QString& r : routes) {
        if (valid(r))
            kept << r;
        else
            tlog::w(source + QStringLiteral(": dropped ") + quoted(r) + QStringLiteral(", not ") +
                    QLatin1String(what));
    }
    return kept;
}
} // namespace

QStringList keepRoutes(const QStringList& routes, const QString& source) {
    return keep(routes, source, isIpv4Route, "an IPv4 route");
}

QStringList keepHostRoutes(const QStringList& routes, const QString& source) {
    return keep(routes, source, isHostRoute, "the route of one IPv4 host");
}

QString tunnelAddress(const QString& address, const QString& source) {
    if (isIpv4Route(address))
        return address;
    tlog::w(source + QStringLiteral(": the device address ") + quoted(address) +
            QStringLiteral(" is not an IPv4 address with a prefix"));
    return {};
}

QString quoted(const QString& text) {
    QString shown = text.left(64);
    for (QChar& c : shown) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char('?');
    }
    return QLatin1Char('"') + shown + (text.size() > 64 ? QStringLiteral("...\"") : QStringLiteral("\""));
}

} // namespace RouteCheck
