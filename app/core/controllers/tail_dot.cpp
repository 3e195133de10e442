#include "app/core/controllers/tail_dot.h"

QString TailDot::addTailDot(const QString& text) {
    return text.endsWith(QLatin1Char('.')) ? text : text + QLatin1Char('.');
}

QString TailDot::addMask(const QString& text) {
    if (text.contains(QLatin1Char('/')))
        return text;
    // One host of either family: an IPv6 address's host route is "/128" ("/32" would be a range of
    // 2^96 addresses).
    return text + (text.contains(QLatin1Char(':')) ? QStringLiteral("/128") : QStringLiteral("/32"));
}
