#include "app/core/controllers/ip_utils.h"

#include <QDebug>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__) && defined(__x86_64__)
// The common form "a.b.c.d", optionally followed by "/" and anything, with each piece one to three
// digits of at most 255: its value (the four pieces as bytes), read without a loop over the
// characters, whose branches a list of varied addresses keeps mispredicting. Answers false for
// every other text, which `ipValue` then reads.
bool plainIpValue(const QString& text, quint64* out) {
    const qsizetype size = text.size();
    if (size < 7)
        return false;
    const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
    // The first m characters (the longest such address and its "/" fit in 16) as bytes, zeros after
    // them, from two loads that may overlap and never read past the text. Every character above
    // U+00FF becomes 0x00 or 0xFF, neither a digit nor a dot.
    const qsizetype m = std::min<qsizetype>(size, 16);
    const __m128i zero = _mm_setzero_si128();
    quint64 lo;
    quint64 hi;
    if (m >= 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + m - 8));
        lo = quint64(_mm_cvtsi128_si64(_mm_packus_epi16(a, zero)));
        const quint64 tail = quint64(_mm_cvtsi128_si64(_mm_packus_epi16(b, zero)));
        // Characters 8 to m - 1 are the tail's last m - 8 bytes (none when m is 8: a shift by 64
        // in two steps).
        const int shift = int(8 * (16 - m));
        hi = (tail >> (shift / 2)) >> (shift - shift / 2);
    } else {
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + m - 4));
        const quint64 head = quint32(_mm_cvtsi128_si32(_mm_packus_epi16(a, zero)));
        const quint64 tail = quint32(_mm_cvtsi128_si32(_mm_packus_epi16(b, zero)));
        lo = head | (tail << (8 * (m - 4)));
        hi = 0;
    }
    const __m128i bytes = _mm_set_epi64x(qint64(hi), qint64(lo));
    const __m128i digitValues = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digitValues, _mm_set1_epi8(9)), digitValues);
    const __m128i isDot = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('.'));
    const unsigned digits = unsigned(_mm_movemask_epi8(isDigit));
    const unsigned dots = unsigned(_mm_movemask_epi8(isDot));
    // The address ends at the first character that is neither: the text's end or a "/".
    const int end = std::countr_one(digits | dots);
    if (end >= 16 || (end < size && in[end] != u'/'))
        return false;
    const unsigned before = (1u << end) - 1;
    const unsigned inside = dots & before;
    const unsigned digitsInside = digits & before;
    const unsigned after1 = inside & (inside - 1);
    const unsigned after2 = after1 & (after1 - 1);
    // Exactly three dots; the first and last characters digits, no two dots in a row (so no piece is
    // empty); no four digits in a row.
    const bool shape = after2 != 0 && (after2 & (after2 - 1)) == 0 && (digitsInside & 1) != 0 &&
                       ((digitsInside >> (end - 1)) & 1) != 0 && (inside & (inside >> 1)) == 0 &&
                       (digitsInside & (digitsInside >> 1) & (digitsInside >> 2) & (digitsInside >> 3)) == 0;
    if (!shape)
        return false;
    // Each place's value as the last digit of a piece: its digit, ten times the one before and a
    // hundred times the one before that when both are digits (a dot's digit value is 0).
    const __m128i d = _mm_and_si128(digitValues, isDigit);
    const __m128i d16lo = _mm_unpacklo_epi8(d, zero);
    const __m128i d16hi = _mm_unpackhi_epi8(d, zero);
    const __m128i dig16lo = _mm_unpacklo_epi8(isDigit, isDigit);
    const __m128i dig16hi = _mm_unpackhi_epi8(isDigit, isDigit);
    const auto places = [](__m128i d16, __m128i d16prev1, __m128i d16prev2, __m128i dig16prev1) {
        return _mm_add_epi16(_mm_add_epi16(d16, _mm_mullo_epi16(d16prev1, _mm_set1_epi16(10))),
                             _mm_and_si128(_mm_mullo_epi16(d16prev2, _mm_set1_epi16(100)), dig16prev1));
    };
    // Places 0 to 7 and 8 to 15, each next to the one and two places before it.
    const __m128i loValues =
        places(d16lo, _mm_slli_si128(d16lo, 2), _mm_slli_si128(d16lo, 4), _mm_slli_si128(dig16lo, 2));
    const __m128i hiValues = places(d16hi, _mm_or_si128(_mm_slli_si128(d16hi, 2), _mm_srli_si128(d16lo, 14)),
                                    _mm_or_si128(_mm_slli_si128(d16hi, 4), _mm_srli_si128(d16lo, 12)),
                                    _mm_or_si128(_mm_slli_si128(dig16hi, 2), _mm_srli_si128(dig16lo, 14)));
    alignas(16) quint16 values[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(values), loValues);
    _mm_store_si128(reinterpret_cast<__m128i*>(values + 8), hiValues);
    const quint32 p0 = values[std::countr_zero(inside) - 1];
    const quint32 p1 = values[std::countr_zero(after1) - 1];
    const quint32 p2 = values[std::countr_zero(after2) - 1];
    const quint32 p3 = values[end - 1];
    if ((p0 | p1 | p2 | p3) > 255)
        return false;
    *out = (p0 << 24) | (p1 << 16) | (p2 << 8) | p3;
    return true;
}
#endif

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
#if defined(__SSE2__) && defined(__x86_64__)
    if (plainIpValue(text, &v))
        return v;
#endif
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
    // Each text's characters lie in a block of their own; asking for the blocks of the texts a few
    // places ahead keeps the reading from waiting on memory.
    constexpr qsizetype kAhead = 16;
    const QString* texts = excluded.constData();
    const qsizetype n = excluded.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i + kAhead < n)
            __builtin_prefetch(texts[i + kAhead].constData());
        const quint64 v = ipStrToInt(texts[i]);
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
