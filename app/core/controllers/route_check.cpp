#include "app/core/controllers/route_check.h"

#include "app/core/controllers/tunnel_deps.h"

#include <algorithm>

namespace {
// The value of a text of 1 to `maxDigits` decimal digits without a leading zero; -1 for any other.
int plainNumber(QStringView text, int maxDigits) {
    if (text.isEmpty() || text.size() > maxDigits || (text.size() > 1 && text.front() == QLatin1Char('0')))
        return -1;
    int value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}
} // namespace

namespace RouteCheck {

bool isDottedIpv4(const QString& text) {
    const QStringList pieces = text.split(QLatin1Char('.'));
    return pieces.size() == 4 && std::all_of(pieces.cbegin(), pieces.cend(), [](const QString& p) {
               const int v = plainNumber(p, 3);
               return v >= 0 && v <= 255;
           });
}

bool isIpv4Route(const QString& text) {
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (slash < 0 || !isDottedIpv4(text.left(slash)))
        return false;
    const int prefix = plainNumber(QStringView(text).mid(slash + 1), 2);
    return prefix >= 0 && prefix <= 32;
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

QStringList keepAddresses(const QStringList& addresses, const QString& source) {
    return keep(addresses, source, isDottedIpv4, "an IPv4 address");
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
