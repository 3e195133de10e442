/*
 * Encodes and checks bech32 text and regroups bytes into 5-bit groups. encode and decode share
 * hrpExpand and polymod, the checksum over expanded prefix plus data; the address functions wrap
 * them with convertBits, 8 to 5 with padding going out and 5 to 8 without padding coming in.
 */
#include "bech32.h"

#include <cstdint>

namespace Bech32 {

namespace {

const char* const Charset = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";

// Folds each 5-bit value into a 30-bit state, xoring in the generator constants picked by the bits
// shifted out at the top.
std::uint32_t polymod(const QByteArray& values) {
    static const std::uint32_t gen[5] = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3};
    std::uint32_t chk = 1;
    for (char c : values) {
        const std::uint8_t top = std::uint8_t(chk >> 25);
        chk = ((chk & 0x1ffffff) << 5) ^ std::uint8_t(c);
        for (int i = 0; i < 5; ++i)
            if ((top >> i) & 1)
                chk ^= gen[i];
    }
    return chk;
}

// Top 3 bits of each prefix character, a zero, then each low 5 bits: a 6-character prefix gives 13
// values.
QByteArray hrpExpand(const QByteArray& hrp) {
    QByteArray out;
    for (char c : hrp)
        out.append(char(std::uint8_t(c) >> 5));
    out.append(char(0));
    for (char c : hrp)
        out.append(char(std::uint8_t(c) & 31));
    return out;
}

int charIndex(char c) {
    for (int i = 0; i < 32; ++i)
        if (Charset[i] == c)
            return i;
    return -1;
}

} // namespace

QString encode(const QString& hrp, const QByteArray& data5) {
    const QByteArray h = hrp.toLatin1();
    // Six zero groups take the checksum's place; xoring with 1 gives the checksum that makes the
    // full text's polymod 1, which decode tests. It is written as six characters, high bits first.
    QByteArray values = hrpExpand(h) + data5 + QByteArray(6, '\0');
    const std::uint32_t mod = polymod(values) ^ 1;
    QByteArray out = h + '1';
    for (char c : data5)
        out.append(Charset[std::uint8_t(c) & 31]);
    for (int i = 0; i < 6; ++i)
        out.append(Charset[(mod >> (5 * (5 - i))) & 31]);
    return QString::fromLatin1(out);
}

std::optional<Decoded> decode(const QString& text) {
    if (text.size() > 90 || text.size() < 8)
        return std::nullopt;
    bool lower = false;
    bool upper = false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 33 || u > 126)
            return std::nullopt;
        if (u >= 'a' && u <= 'z')
            lower = true;
        if (u >= 'A' && u <= 'Z')
            upper = true;
    }
    if (lower && upper)
        return std::nullopt;
    const QByteArray s = text.toLower().toLatin1();
    const qsizetype sep = s.lastIndexOf('1');
    // The separator is the last "1", since the prefix may contain "1"; it must leave a non-empty
    // prefix and at least six checksum characters.
    if (sep < 1 || sep + 7 > s.size())
        return std::nullopt;
    QByteArray data;
    for (qsizetype i = sep + 1; i < s.size(); ++i) {
        const int v = charIndex(s.at(i));
        if (v < 0)
            return std::nullopt;
        data.append(char(v));
    }
    const QByteArray hrp = s.left(sep);
    if (polymod(hrpExpand(hrp) + data) != 1)
        return std::nullopt;
    data.chop(6);
    return Decoded{QString::fromLatin1(hrp), data};
}

std::optional<QByteArray> convertBits(const QByteArray& in, int fromBits, int toBits, bool pad) {
    std::uint32_t acc = 0;
    int bits = 0;
    const std::uint32_t maxv = (1u << toBits) - 1;
    QByteArray out;
    for (char c : in) {
        const std::uint8_t value = std::uint8_t(c);
        if (value >> fromBits)
            return std::nullopt;
        acc = (acc << fromBits) | value;
        bits += fromBits;
        while (bits >= toBits) {
            bits -= toBits;
            out.append(char((acc >> bits) & maxv));
        }
    }
    if (pad) {
        if (bits)
            out.append(char((acc << (toBits - bits)) & maxv));
    } else if (bits >= fromBits || ((acc << (toBits - bits)) & maxv)) {
        return std::nullopt;
    }
    return out;
}

QString encodeAddress(const QString& hrp, const QByteArray& bytes) {
    return encode(hrp, *convertBits(bytes, 8, 5, true));
}

std::optional<QByteArray> decodeAddress(const QString& hrp, const QString& address) {
    auto decoded = decode(address);
    // decode lower-cases the prefix, so a prefix argument with capitals never matches.
    if (!decoded || decoded->hrp != hrp)
        return std::nullopt;
    return convertBits(decoded->data5, 5, 8, false);
}

} // namespace Bech32
