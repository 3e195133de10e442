#include "app/core/controllers/tail_dot.h"

QString TailDot::addTailDot(const QString& text) {
    return text.endsWith(QLatin1Char('.')) ? text : text + QLatin1Char('.');
}

QString TailDot::addMask(const QString& text) {
    return text.contains(QLatin1Char('/')) ? text : text + QStringLiteral("/32");
}
