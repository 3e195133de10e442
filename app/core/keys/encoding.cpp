#include "encoding.h"

#include "key_error.h"
#include "secure_bytes.h"

#include <openssl/crypto.h>

#include <array>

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

// Per position in a group of four, each byte's contribution to the group's 24 bits; a byte that is
// no standard base64 letter ("=" included) gives a value above 24 bits, so one test of the four
// combined finds it.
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

quint32 base64Bits(int position, char c) {
    return kBase64Values[std::size_t(position)][static_cast<unsigned char>(c)];
}

// The common shape: letters only, in groups of four, the last group ending in at most two "=".
// Answers false for anything else, which Qt's decoder then judges. The text's Latin-1 form (a
// character outside it becomes "?", which is no letter) is decoded in place.
bool decodePlainBase64(const QString& text, QByteArray* out) {
    *out = text.toLatin1();
    const qsizetype size = out->size();
    char* bytes = out->data();
    int padding = 0;
    if (bytes[size - 1] == '=')
        padding = bytes[size - 2] == '=' ? 2 : 1;
    const qsizetype fullGroups = size / 4 - (padding > 0 ? 1 : 0);
    const char* in = bytes;
    char* to = bytes;
    for (qsizetype g = 0; g < fullGroups; ++g, in += 4, to += 3) {
        const quint32 v =
            base64Bits(0, in[0]) | base64Bits(1, in[1]) | base64Bits(2, in[2]) | base64Bits(3, in[3]);
        if (v >= kNotALetter)
            return false;
        to[0] = char(v >> 16);
        to[1] = char(v >> 8);
        to[2] = char(v);
    }
    if (padding > 0) {
        const quint32 v =
            base64Bits(0, in[0]) | base64Bits(1, in[1]) | (padding == 1 ? base64Bits(2, in[2]) : 0);
        if (v >= kNotALetter)
            return false;
        to[0] = char(v >> 16);
        if (padding == 1)
            to[1] = char(v >> 8);
    }
    // The text's last quarter stays behind the decoded bytes; a key text's is a part of the key.
    const qsizetype decoded = size / 4 * 3 - padding;
    OPENSSL_cleanse(bytes + decoded, std::size_t(size - decoded));
    out->truncate(decoded);
    return true;
}

} // namespace

QByteArray fromBase64(const QString& text, const char* what) {
    // Qt accepts unpadded input even in strict mode; the system's texts are always padded.
    if (text.isEmpty() || text.size() % 4 != 0)
        throw KeyError(QStringLiteral("%1 is not base64").arg(QLatin1String(what)));
    QByteArray decoded;
    if (decodePlainBase64(text, &decoded))
        return decoded;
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

} // namespace Encoding
