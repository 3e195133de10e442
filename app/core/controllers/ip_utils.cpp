#include "app/core/controllers/ip_utils.h"

#include <QDebug>
#include <QSet>

#include <bit>

namespace {

// One dotted piece as its decimal value; 0 when it is not a plain decimal number.
quint64 pieceValue(QStringView piece) {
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
    const QStringView addr = cutMask(text);
    quint64 value = 0;
    int pieces = 0;
    int bits = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype dot = addr.indexOf(QLatin1Char('.'), from);
        const QStringView piece = dot < 0 ? addr.mid(from) : addr.mid(from, dot - from);
        if (++pieces > 4)
            return false;
        const quint64 v = pieceValue(piece);
        const int width = std::max(8, int(std::bit_width(v)));
        bits += width;
        if (bits > 64)
            return false;
        value = width >= 64 ? v : (value << width) | v;
        if (dot < 0)
            break;
        from = dot + 1;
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

    QSet<quint64> taken;
    taken.reserve(excluded.size());
    for (const QString& e : excluded)
        taken.insert(ipStrToInt(e));
    for (quint64 offset = 0; offset < count; ++offset) {
        const quint64 candidate = start + offset;
        if (!taken.contains(candidate))
            return ipIntToStr(candidate);
    }
    return {};
}
