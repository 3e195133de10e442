/*
 * Holds the out-of-line Reader pieces: size-prefix decoding, alignment skipping and the throws
 * that name what was cut short with its byte offset.
 */
#include "korvex/codec/wire_format.h"

namespace korvex::codec {

std::size_t Reader::sizePrefix() {
    const std::uint8_t b = byte("size");
    // For example, bytes 254, 0x10, 0x01 read the little-endian uint16 0x0110, which is 272.
    if (b < 254)
        return b;
    if (b == 254)
        return scalar<std::uint16_t>("size");
    return scalar<std::uint32_t>("size");
}

void Reader::skipAlignment(std::size_t alignment) {
    // Measured from the start of the data, e.g. a float64 at position 5 skips 3 padding bytes.
    const std::size_t mod = m_pos % alignment;
    if (mod != 0)
        take(alignment - mod, "alignment padding");
}

void Reader::truncated(const char* what) const {
    throw CodecFailure(std::string("Malformed message: truncated ") + what + " at byte " +
                       std::to_string(m_pos));
}

void Reader::unknownTag(std::uint8_t tag) const {
    // m_pos - 1 points back at the tag byte already consumed.
    throw CodecFailure("Malformed message: unknown type tag " + std::to_string(tag) + " at byte " +
                       std::to_string(m_pos - 1));
}

void Reader::expectEnd(const char* what) const {
    if (m_pos != m_size)
        throw CodecFailure(std::string("Malformed ") + what + ": " + std::to_string(m_size - m_pos) +
                           " unexpected bytes at the end");
}

} // namespace korvex::codec
