/*
 * Checks outside texts as IP literals and routes. Each text is parsed once into a family and a
 * prefix value, and the predicates read that result. The keep functions filter a list through one
 * predicate and log each dropped text with describe's wording and quoted's shortened copy.
 */
#include "app/core/controllers/route_check.h"

#include "app/core/controllers/tunnel_deps.h"

#include <QHostAddress>

#include <algorithm>

namespace {
// The value of a text of 1 to `maxDigits` decimal digits without a leading zero; -1 for any other.
int plainNumber(QStringView text, int maxDigits) {
    // Three digits at most: "256" passes here and is refused by the caller's range check, while
    // "", "08" and "1000" all give -1.
    if (text.isEmpty() || text.size() > maxDigits || (text.size() > 1 && text.front() == QLatin1Char('0')))
        return -1;
    int value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        // Every call in this file passes 3, so the value stays below 1000 and cannot overflow.
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// "." is allowed for a dotted IPv4 tail. Brackets, blanks and "%" fail here.
bool isIpv6Char(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F')) || c == QLatin1Char(':') || c == QLatin1Char('.');
}

int maxPrefix(RouteCheck::Family family) {
    return family == RouteCheck::Family::IPv6 ? 128 : 32;
}

// An address and its prefix length as written; `prefix` is -1 when the text has no "/", -2 when
// what follows the "/" is not a prefix length of the address's family.
struct Parsed {
    RouteCheck::Family family = RouteCheck::Family::None;
    int prefix = -1;
};

Parsed parse(const QString& text) {
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    Parsed p;
    p.family = RouteCheck::familyOf(slash < 0 ? text : text.left(slash));
    if (slash >= 0) {
        const int prefix = plainNumber(QStringView(text).mid(slash + 1), 3);
        // With family None the limit is 32, so a prefix still gets a value. Every predicate also
        // checks the family. "fd00::/129" gives -2.
        p.prefix = prefix >= 0 && prefix <= maxPrefix(p.family) ? prefix : -2;
    }
    return p;
}
} // namespace

namespace RouteCheck {

bool isDottedIpv4(const QString& text) {
    const QStringList pieces = text.split(QLatin1Char('.'));
    // "1.2.3" has three pieces and fails. "1..2.3" has an empty piece, which gives -1 and fails.
    return pieces.size() == 4 && std::all_of(pieces.cbegin(), pieces.cend(), [](const QString& p) {
               const int v = plainNumber(p, 3);
               return v >= 0 && v <= 255;
           });
}

bool isIpv6(const QString& text) {
    // The characters are checked first: Qt's parser is not asked about brackets, blanks or zones.
    if (!text.contains(QLatin1Char(':')) || !std::all_of(text.cbegin(), text.cend(), isIpv6Char))
        return false;
    // A dotted tail ("::ffff:192.0.2.1") is held to the same form as an IPv4 address.
    if (text.contains(QLatin1Char('.')) && !isDottedIpv4(text.section(QLatin1Char(':'), -1)))
        return false;
    // Qt's parser decides last: it must accept the text, call it IPv6 and find no scope id.
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv6Protocol &&
           address.scopeId().isEmpty();
}

Family familyOf(const QString& address) {
    // The two checks never both pass, since IPv6 needs a ":" and dotted IPv4 cannot contain one.
    if (isDottedIpv4(address))
        return Family::IPv4;
    if (isIpv6(address))
        return Family::IPv6;
    return Family::None;
}

bool isIpAddress(const QString& text) {
    return familyOf(text) != Family::None;
}

bool isRoute(const QString& text) {
    const Parsed p = parse(text);
    // Both -1 (no "/") and -2 (bad prefix) fail here.
    return p.family != Family::None && p.prefix >= 0;
}

bool isHostRoute(const QString& text) {
    const Parsed p = parse(text);
    return p.family != Family::None && p.prefix == maxPrefix(p.family);
}

bool isAddressOrRoute(const QString& text) {
    const Parsed p = parse(text);
    // Only a written but invalid prefix (-2) is refused; a missing prefix (-1) passes.
    return p.family != Family::None && p.prefix != -2;
}

QString describe(const QString& text) {
    if (text.isEmpty())
        return QStringLiteral("an empty text");
    const Parsed p = parse(text);
    // The text before the first "/", or the whole text when there is none.
    const QString address = text.section(QLatin1Char('/'), 0, 0);
    if (p.family == Family::None) {
        // A "%" at the very start does not count as a zone: "fe80::1%en0" gets the zone wording,
        // "%en0" does not.
        const qsizetype percent = address.indexOf(QLatin1Char('%'));
        if (percent > 0 && isIpv6(address.left(percent)))
            return QStringLiteral("an IPv6 address with a zone");
        return QStringLiteral("not an IP address");
    }
    const QString family = p.family == Family::IPv6 ? QStringLiteral("IPv6") : QStringLiteral("IPv4");
    if (p.prefix == -1)
        return QStringLiteral("an %1 address without a prefix").arg(family);
    if (p.prefix == -2) {
        const int prefix = plainNumber(QStringView(text).mid(text.indexOf(QLatin1Char('/')) + 1), 3);
        if (prefix > maxPrefix(p.family))
            return QStringLiteral("an %1 prefix above %2").arg(family).arg(maxPrefix(p.family));
        return QStringLiteral("an %1 address with a prefix that is not a number").arg(family);
    }
    // Any valid prefix below the maximum, "/0" included, is a range.
    if (p.prefix == maxPrefix(p.family))
        return QStringLiteral("an %1 route to one host").arg(family);
    return QStringLiteral("an %1 range").arg(family);
}

namespace {
// Keeps the passing entries in their order; duplicates stay as they are.
QStringList keep(const QStringList& routes, const QString& source, bool (*valid)(const QString&),
                 const char* what) {
    QStringList kept;
    for (const QString& r : routes) {
        if (valid(r))
            kept << r;
        else
            tlog::w(source + QStringLiteral(": dropped ") + quoted(r) + QStringLiteral(" (") + describe(r) +
                    QStringLiteral("), expected ") + QLatin1String(what));
    }
    return kept;
}
} // namespace

QStringList keepRoutes(const QStringList& routes, const QString& source) {
    return keep(routes, source, isRoute, "a route");
}

QStringList keepHostRoutes(const QStringList& routes, const QString& source) {
    return keep(routes, source, isHostRoute, "the route of one host");
}

QStringList keepAddresses(const QStringList& addresses, const QString& source) {
    return keep(addresses, source, isIpAddress, "an IP address");
}

// A passing address is returned unchanged. "" has no family, so it is refused and logged.
QString tunnelAddress(const QString& address, const QString& source) {
    if (isAddressOrRoute(address))
        return address;
    tlog::w(source + QStringLiteral(": refused the device address ") + quoted(address) +
            QStringLiteral(" (") + describe(address) +
            QStringLiteral("), expected an IP address with or without a prefix"));
    return {};
}

QString quoted(const QString& text) {
    // Cut before replacing: a 70-character text shows its first 64 characters, then ...".
    QString shown = text.left(64);
    for (QChar& c : shown) {
        // Line and paragraph separators are not in the control category, so they are named
        // separately.
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char('?');
    }
    return QLatin1Char('"') + shown + (text.size() > 64 ? QStringLiteral("...\"") : QStringLiteral("\""));
}

} // namespace RouteCheck
