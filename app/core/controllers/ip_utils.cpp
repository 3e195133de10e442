#include "app/core/controllers/ip_utils.h"

#include <QDebug>

#include <algorithm>
#include <bit>
#include <vector>

namespace {

// One dotted piece as its decimal value; 0 when it is not a plain decimal number. Pieces of up to
// 19 plain digits (every piece of a real address) are read here directly; anything else goes
// through Qt's number parser, which decides what counts as a number.
quint64 pieceValue(QStringView piece) {
    const qsizetype n = piece.size();
    if (n > 0 && n <= 19) {
        quint64 v = 0;
        qsizetype i = 0;
        for (; i < n; ++i) {
            const char16_t c = piece[i].unicode();
            if (c < u'0' || c > u'9')
                break;
            v = v * 10 + quint64(c - u'0');
        }
        if (i == n)
            return v;
    }
    bool ok = false;
    const quint64 v = piece.toULongLong(&ok, 10);
    return ok ? v : 0;
}

QStringView cutMask(const QString& text) {
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    return slash < 0 ? QStringView(text) : QStringView(text).left(slash);
}

// The numeric value of the binary text that `ipStrToBin` builds, without building it. Each piece
// contributes max(8, its bit length) digits. Answers false for a text that does not have four
// pieces or whose binary form would not fit 64 bits.
bool ipValue(const QString& text, quint64* out) {
    // One pass over the text up to its first "/", cutting the pieces at the dots. A piece of plain
    // digits is read as it is scanned; any other piece goes through `pieceValue`.
    const QChar* chars = text.constData();
    const qsizetype size = text.size();
    quint64 value = 0;
    int pieces = 0;
    int bits = 0;
    qsizetype from = 0;
    quint64 digits = 0;
    int digitCount = 0;
    bool plain = true;
    for (qsizetype i = 0;; ++i) {
        const char16_t c = i < size ? chars[i].unicode() : u'/';
        if (c >= u'0' && c <= u'9') {
            digits = digits * 10 + quint64(c - u'0');
            ++digitCount;
            continue;
        }
        if (c != u'.' && c != u'/') {
            plain = false;
            continue;
        }
        if (++pieces > 4)
            return false;
        const quint64 v = plain && digitCount > 0 && digitCount <= 19
                              ? digits
                              : pieceValue(QStringView(chars + from, i - from));
        const int width = std::max(8, int(std::bit_width(v)));
        bits += width;
        if (bits > 64)
            return false;
        value = width >= 64 ? v : (value << width) | v;
        if (c == u'/')
            break;
        from = i + 1;
        digits = 0;
        digitCount = 0;
        plain = true;
    }
    if (pieces != 4)
        return false;
    *out = value;
    return true;
}

} // namespace

QString ipStrToBin(const QString& text) {
    const QStringList pieces = cutMask(text).toString().split(QLatin1Char('.'));
    if (pieces.size() != 4) {
        qDebug() << "bad ip";
        return {};
    }
    QString out;
    for (const QString& p : pieces)
        out += QString::number(pieceValue(p), 2).rightJustified(8, QLatin1Char('0'));
    return out;
}

quint64 ipStrToInt(const QString& text) {
    quint64 v = 0;
    if (ipValue(text, &v))
        return v;
    if (cutMask(text).count(QLatin1Char('.')) != 3)
        qDebug() << "bad ip";
    return 0;
}

QString ipBinToStr(const QString& bits) {
    const QString padded = bits.rightJustified(32, QLatin1Char('0'));
    QStringList parts;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const uint v = padded.mid(i * 8, 8).toUInt(&ok, 2);
        parts << QString::number(ok ? v : 0);
    }
    return parts.join(QLatin1Char('.'));
}

QString ipIntToStr(quint64 n) {
    return ipBinToStr(QString::number(n, 2));
}

QString ipNext(const QString& range, const QStringList& excluded) {
    if (range.isEmpty()) {
        qDebug() << "empty ip range";
        return {};
    }
    const QStringList parts = range.split(QLatin1Char('/'));
    const QString base = parts.first();
    int prefix = 32;
    if (parts.size() >= 2) {
        bool ok = false;
        const int p = parts.last().toInt(&ok, 10);
        prefix = ok ? p : 32;
    }
    // 2^(32 - prefix) candidates; a prefix of 32 or more still allows the base itself. The scan never
    // runs past the last IPv4 address.
    const quint64 start = ipStrToInt(base);
    quint64 count = prefix >= 32 ? 1 : (prefix <= 0 ? (quint64(1) << 32) : (quint64(1) << (32 - prefix)));
    const quint64 last = quint64(0xFFFFFFFFu);
    if (start > last)
        count = 1;
    else
        count = std::min(count, last - start + 1);

    // Of the first excluded.size() + 1 candidates at least one is free, so only those need a mark:
    // one bit each, set for every excluded address that falls among them.
    const quint64 window = std::min<quint64>(count, quint64(excluded.size()) + 1);
    std::vector<quint64> marks((window + 63) / 64, 0);
    for (const QString& e : excluded) {
        const quint64 v = ipStrToInt(e);
        if (v >= start && v - start < window)
            marks[(v - start) / 64] |= quint64(1) << ((v - start) % 64);
    }
    for (std::size_t word = 0; word < marks.size(); ++word) {
        if (marks[word] == ~quint64(0))
            continue;
        const quint64 offset = quint64(word) * 64 + quint64(std::countr_one(marks[word]));
        if (offset < window)
            return ipIntToStr(start + offset);
    }
    return {};
}
