/*
 * Converts strictly between bytes and hex, base64 and the 44-character key text, throwing KeyError
 * with a message built from the caller's `what`. `fromKeyText` builds on `fromBase64`, and
 * `toKeyText` builds on `toBase64`.
 */
#include "encoding.h"

#include "key_error.h"
#include "secure_bytes.h"

namespace Encoding {

QString toHex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex());
}

// The empty text counts as hex, and upper, lower and mixed case are all accepted.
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
// Returns -1 for any character that is not hex, which `fromHex` treats as failure.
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
    // An odd length such as "abc" fails before any decoding.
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
            // Example: "4F" gives hi 4 and lo 15, so the byte is 0x4F.
            out[i] = char((hi << 4) | lo);
        }
    }
    if (!ok) {
        // Bytes already decoded before the bad character are wiped before throwing.
        wipeBytes(bytes);
        throw KeyError(QStringLiteral("%1 is not hex").arg(QLatin1String(what)));
    }
    // A wrong length gets its own message: 31 valid bytes where 32 are expected gives "... must be
    // 32 bytes".
    if (expectedBytes >= 0 && bytes.size() != expectedBytes)
        throw KeyError(QStringLiteral("%1 must be %2 bytes").arg(QLatin1String(what)).arg(expectedBytes));
    return bytes;
}

QString toBase64(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray fromBase64(const QString& text, const char* what) {
    // Qt accepts unpadded input even in strict mode; the system's texts are always padded. A
    // character beyond Latin-1 becomes "?", which the decoder refuses.
    if (text.isEmpty() || text.size() % 4 != 0)
        throw KeyError(QStringLiteral("%1 is not base64").arg(QLatin1String(what)));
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
    // The second check catches a 44-character text ending in "==", which decodes to only 31 bytes.
    if (keyText.size() != 44)
        throw KeyError("key text must be base64 of 32 bytes");
    QByteArray key = fromBase64(keyText, "key text");
    if (key.size() != 32)
        throw KeyError("key text must be base64 of 32 bytes");
    return key;
}

} // namespace Encoding
