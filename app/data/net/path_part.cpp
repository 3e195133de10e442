/*
 * Rejects a value bound for a request path before any request is built, by throwing an
 * InvalidRequest error.
 */
#include "app/data/net/path_part.h"

#include "app/data/net/http_error.h"

void checkPathPart(const QString& value, const QString& what) {
    // A double dot anywhere is checked once up front; the loop then stops at the first refused
    // character.
    bool bad = value.contains(QLatin1String(".."));
    for (const QChar c : value) {
        if (bad)
            break;
        bad = c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('?') ||
              c == QLatin1Char('#') || c == QLatin1Char('%') || c.unicode() < 0x20 || c.unicode() == 0x7f ||
              c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
    }
    if (bad)
        throw HttpError(HttpError::Kind::InvalidRequest,
                        QStringLiteral("Invalid %1: it must not contain path characters").arg(what));
}
