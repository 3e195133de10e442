#include "encoding.h"

#include "key_error.h"
#include "secure_bytes.h"

#include <openssl/crypto.h>

#include <array>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define PLOVERA_BASE64_SIMD 1
#else
#define PLOVERA_BASE64_SIMD 0
#endif

namespace Encoding {

QString toHex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex());
}

bool isHex(const QString& text) {
    if (text.size() % 2 != 0)
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!ok)
            return false;
    }
    return true;
}

namespace {
int nibble(char16_t u) {
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}
} // namespace

QByteArray fromHex(const QString& hex, const char* what, qsizetype expectedBytes) {
    // Checked and decoded in one pass, straight from the text.
    QByteArray bytes;
    bool ok = hex.size() % 2 == 0;
    if (ok) {
        bytes.resize(hex.size() / 2);
        const QChar* in = hex.constData();
        char* out = bytes.data();
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const int hi = nibble(in[2 * i].unicode());
            const int lo = nibble(in[2 * i + 1].unicode());
            if (hi < 0 || lo < 0) {
                ok = false;
                break;
            }
            out[i] = char((hi << 4) | lo);
        }
    }
    if (!ok) {
        wipeBytes(bytes);
        throw KeyError(QStringLiteral("%1 is not hex").arg(QLatin1String(what)));
    }
    if (expectedBytes >= 0 && bytes.size() != expectedBytes)
        throw KeyError(QStringLiteral("%1 must be %2 bytes").arg(QLatin1String(what)).arg(expectedBytes));
    return bytes;
}

QString toBase64(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

namespace {

// Per position in a group of four, each character's contribution to the group's 24 bits; a
// character that is no standard base64 letter ("=" included, and every character above U+00FF)
// gives a value above 24 bits, so one test of the four combined finds it.
constexpr quint32 kNotALetter = 0x01000000;
using Base64Table = std::array<std::array<quint32, 256>, 4>;
constexpr Base64Table kBase64Values = [] {
    Base64Table t{};
    for (auto& position : t)
        position.fill(kNotALetter);
    const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (quint32 i = 0; i < 64; ++i)
        for (int position = 0; position < 4; ++position)
            t[std::size_t(position)][std::size_t(static_cast<unsigned char>(letters[i]))] =
                i << (18 - 6 * position);
    return t;
}();

quint32 base64Bits(int position, char16_t c) {
    return c < 256 ? kBase64Values[std::size_t(position)][c] : kNotALetter;
}

#if PLOVERA_BASE64_SIMD
// Vector forms of the group loop below: 16 (SSSE3) or 32 (AVX2) characters become 12 or 24 bytes
// per step. The UTF-16 characters are narrowed with unsigned saturation, so every character above
// U+00FF becomes 0x00 or 0xFF, neither of them a letter. A character's high and low nibbles each
// pick a class mask; a letter is a character whose two masks share no bit. The letters' values are
// the character plus an offset picked by its high nibble ("/" has its own). Each step answers how
// many groups it decoded; a step that meets a character that is no letter stops there and leaves
// the rest, with the error, to the group loop.

__attribute__((target("ssse3"))) qsizetype decodeGroupsSsse3(const char16_t* in, char* to, qsizetype groups) {
    const __m128i lutLo = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13,
                                        0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m128i lutHi = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10,
                                        0x10, 0x10, 0x10, 0x10, 0x10);
    const __m128i lutRoll = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i mask2F = _mm_set1_epi8(0x2F);
    const __m128i pack = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    qsizetype g = 0;
    // Each step stores 16 bytes of which 12 are decoded: the four bytes beyond must still lie within
    // the output, which two more groups guarantee.
    for (; g + 6 <= groups; g += 4, in += 16, to += 12) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8));
        __m128i str = _mm_packus_epi16(a, b);
        const __m128i hiNibbles = _mm_and_si128(_mm_srli_epi32(str, 4), mask2F);
        const __m128i loNibbles = _mm_and_si128(str, mask2F);
        const __m128i hi = _mm_shuffle_epi8(lutHi, hiNibbles);
        const __m128i lo = _mm_shuffle_epi8(lutLo, loNibbles);
        if (_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_and_si128(lo, hi), _mm_setzero_si128())) != 0)
            break;
        const __m128i eq2F = _mm_cmpeq_epi8(str, mask2F);
        str = _mm_add_epi8(str, _mm_shuffle_epi8(lutRoll, _mm_add_epi8(eq2F, hiNibbles)));
        // 6-bit values to 12-bit pairs, to 24-bit groups, to their three bytes in order.
        const __m128i pairs = _mm_maddubs_epi16(str, _mm_set1_epi32(0x01400140));
        const __m128i groups24 = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(groups24, pack));
    }
    return g;
}

__attribute__((target("avx2"))) qsizetype decodeGroupsAvx2(const char16_t* in, char* to, qsizetype groups) {
    const __m256i lutLo = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13,
                                           0x1A, 0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11,
                                           0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i lutHi = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10,
                                           0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08,
                                           0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i lutRoll = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16,
                                             19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i mask2F = _mm256_set1_epi8(0x2F);
    const __m256i pack = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6,
                                          5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    qsizetype g = 0;
    // 32 bytes stored, 24 decoded: three more groups keep the store within the output.
    for (; g + 11 <= groups; g += 8, in += 32, to += 24) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 16));
        // The narrowing works within each 128-bit lane; the permutation restores the text's order.
        __m256i str = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
        const __m256i hiNibbles = _mm256_and_si256(_mm256_srli_epi32(str, 4), mask2F);
        const __m256i loNibbles = _mm256_and_si256(str, mask2F);
        const __m256i hi = _mm256_shuffle_epi8(lutHi, hiNibbles);
        const __m256i lo = _mm256_shuffle_epi8(lutLo, loNibbles);
        if (!_mm256_testz_si256(lo, hi))
            break;
        const __m256i eq2F = _mm256_cmpeq_epi8(str, mask2F);
        str = _mm256_add_epi8(str, _mm256_shuffle_epi8(lutRoll, _mm256_add_epi8(eq2F, hiNibbles)));
        const __m256i pairs = _mm256_maddubs_epi16(str, _mm256_set1_epi32(0x01400140));
        const __m256i groups24 = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(groups24, pack), lanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), packed);
    }
    // The upper halves are cleared before any SSE code runs (which would otherwise pay for them);
    // the last few groups then go in steps of four, as far as they go.
    _mm256_zeroupper();
    return g + decodeGroupsSsse3(in, to, groups - g);
}

using DecodeGroups = qsizetype (*)(const char16_t*, char*, qsizetype);

// The widest form this processor runs, chosen once; none on a processor without SSSE3.
DecodeGroups vectorDecoder() {
    static const DecodeGroups decoder = []() -> DecodeGroups {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2"))
            return decodeGroupsAvx2;
        if (__builtin_cpu_supports("ssse3"))
            return decodeGroupsSsse3;
        return nullptr;
    }();
    return decoder;
}
#endif

// The common shape: letters only, in groups of four, the last group ending in at most two "=".
// Decoded straight from the text's UTF-16 characters into `to`, which has room for size / 4 * 3
// bytes; answers the decoded size, or -1 for anything else, which Qt's decoder then judges. The
// caller wipes `to` after a -1: it may hold the bytes decoded up to the first character that is no
// letter.
qsizetype decodePlainBase64(const QString& text, char* to) {
    const qsizetype size = text.size();
    const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
    int padding = 0;
    if (in[size - 1] == u'=')
        padding = in[size - 2] == u'=' ? 2 : 1;
    const qsizetype fullGroups = size / 4 - (padding > 0 ? 1 : 0);
    qsizetype g = 0;
#if PLOVERA_BASE64_SIMD
    // Short texts (a key text has 10 full groups) stay with the group loop.
    if (fullGroups >= 16) {
        if (const DecodeGroups decode = vectorDecoder()) {
            g = decode(in, to, fullGroups);
            in += 4 * g;
            to += 3 * g;
        }
    }
#endif
    for (; g < fullGroups; ++g, in += 4, to += 3) {
        const quint32 v =
            base64Bits(0, in[0]) | base64Bits(1, in[1]) | base64Bits(2, in[2]) | base64Bits(3, in[3]);
        if (v >= kNotALetter)
            return -1;
        to[0] = char(v >> 16);
        to[1] = char(v >> 8);
        to[2] = char(v);
    }
    if (padding > 0) {
        const quint32 v =
            base64Bits(0, in[0]) | base64Bits(1, in[1]) | (padding == 1 ? base64Bits(2, in[2]) : 0);
        if (v >= kNotALetter)
            return -1;
        to[0] = char(v >> 16);
        if (padding == 1)
            to[1] = char(v >> 8);
    }
    return size / 4 * 3 - padding;
}

} // namespace

QByteArray fromBase64(const QString& text, const char* what) {
    // Qt accepts unpadded input even in strict mode; the system's texts are always padded.
    if (text.isEmpty() || text.size() % 4 != 0)
        throw KeyError(QStringLiteral("%1 is not base64").arg(QLatin1String(what)));
    QByteArray decoded(text.size() / 4 * 3, Qt::Uninitialized);
    const qsizetype size = decodePlainBase64(text, decoded.data());
    if (size >= 0) {
        decoded.truncate(size);
        return decoded;
    }
    wipeBytes(decoded);
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        throw KeyError(QStringLiteral("%1 is not base64").arg(QLatin1String(what)));
    return *result;
}

QString toKeyText(const QByteArray& key32) {
    if (key32.size() != 32)
        throw KeyError("a key must be 32 bytes");
    return toBase64(key32);
}

QByteArray fromKeyText(const QString& keyText) {
    if (keyText.size() != 44)
        throw KeyError("key text must be base64 of 32 bytes");
    QByteArray key = fromBase64(keyText, "key text");
    if (key.size() != 32)
        throw KeyError("key text must be base64 of 32 bytes");
    return key;
}

void fromKeyText(const QString& keyText, unsigned char* key32) {
    if (keyText.size() != 44)
        throw KeyError("key text must be base64 of 32 bytes");
    char decoded[33];
    const qsizetype size = decodePlainBase64(keyText, decoded);
    if (size == 32)
        std::memcpy(key32, decoded, 32);
    OPENSSL_cleanse(decoded, sizeof decoded);
    if (size == 32)
        return;
    if (size >= 0)
        throw KeyError("key text must be base64 of 32 bytes");
    // Not the plain shape: judged as every other text is.
    QByteArray key = fromKeyText(keyText);
    std::memcpy(key32, key.constData(), 32);
    wipeBytes(key);
}

} // namespace Encoding
