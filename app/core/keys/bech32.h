#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Bech32 addresses (BIP-173): a human-readable prefix, "1", and the 5-bit data with its checksum.
namespace Bech32 {

struct Decoded {
    QString hrp;      // lower case
    QByteArray data5; // 5-bit groups, checksum removed
};

// Encodes 5-bit groups; the hrp must be lower case.
QString encode(const QString& hrp, const QByteArray& data5);
// Decodes and checks a text; none when it is not valid bech32.
std::optional<Decoded> decode(const QString& text);

// Regroups bits (8 to 5 with padding, 5 to 8 without); none on a bad padding or value.
std::optional<QByteArray> convertBits(const QByteArray& in, int fromBits, int toBits, bool pad);

// The address form of a byte string (an account hash): bech32 of its 5-bit regrouping.
QString encodeAddress(const QString& hrp, const QByteArray& bytes);
// The bytes of an address with the given prefix, none when it is not one.
std::optional<QByteArray> decodeAddress(const QString& hrp, const QString& address);

} // namespace Bech32
