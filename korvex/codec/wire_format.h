#pragma once

// The standard message codec's binary format in plain C++ (no toolkit types), shared by the
// application's channel and the Windows plugin library so that both speak exactly the same bytes.
//
//   null 0, true 1, false 2
//   int32 3 / int64 4        little-endian; integers are written as int32 when they fit
//   large int 5              a decimal text (read like a string)
//   float64 6                aligned to 8 bytes from the message start
//   string 7                 size, UTF-8 bytes
//   uint8 list 8             size, bytes
//   int32 list 9, int64 list 10, float64 list 11, float32 list 14
//                            size, padding to the element size, elements
//   list 12                  size, values
//   map 13                   size, key/value pairs
// Sizes take one byte below 254, 254 + uint16, or 255 + uint32.
//
// A value model (the application's QVariant, the plugin's EncodableValue) supplies the shapes the
// decoder builds and walks its own values through `Writer`; tags, sizes, alignment, byte order and
// every check on untrusted input live here only.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace korvex::codec {

enum class Tag : std::uint8_t {
    Null = 0,
    True = 1,
    False = 2,
    Int32 = 3,
    Int64 = 4,
    LargeInt = 5,
    Float64 = 6,
    String = 7,
    Uint8List = 8,
    Int32List = 9,
    Int64List = 10,
    Float64List = 11,
    List = 12,
    Map = 13,
    Float32List = 14,
};

// First byte of a method-call answer.
inline constexpr std::uint8_t kSuccessEnvelope = 0;
inline constexpr std::uint8_t kErrorEnvelope = 1;

// Deepest nesting of lists and maps accepted when reading (guards the stack).
inline constexpr int kMaxDepth = 256;

// A value the format cannot carry, or bytes that do not follow it; what() is a readable text.
class CodecFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Copies `count` elements of `size` bytes between host order and little-endian order (the same
// operation either way): one block copy on a little-endian host, each element's bytes reversed
// otherwise. `Host` is a parameter so that both roads are tested.
template <std::endian Host>
void copyLittleEndian(void* dst, const void* src, std::size_t count, std::size_t size) {
    if (count == 0)
        return;
    if constexpr (Host == std::endian::little) {
        std::memcpy(dst, src, count * size);
    } else {
        auto* out = static_cast<unsigned char*>(dst);
        const auto* in = static_cast<const unsigned char*>(src);
        for (std::size_t i = 0; i < count; ++i)
            for (std::size_t b = 0; b < size; ++b)
                out[i * size + b] = in[i * size + size - 1 - b];
    }
}

// `count` elements from little-endian bytes.
template <typename T, std::endian Host = std::endian::native>
void loadLittleEndian(T* dst, const std::uint8_t* src, std::size_t count) {
    copyLittleEndian<Host>(dst, src, count, sizeof(T));
}

// `count` elements to little-endian bytes.
template <typename T, std::endian Host = std::endian::native>
void storeLittleEndian(std::uint8_t* dst, const T* src, std::size_t count) {
    copyLittleEndian<Host>(dst, src, count, sizeof(T));
}

// Appends the format's pieces to a byte buffer: std::vector<uint8_t>, std::string or QByteArray
// (anything with size() and either append(const char*, n) or insert(end, first, last)).
template <typename Buffer> class Writer {
public:
    explicit Writer(Buffer& out) : m_out(out) {}

    std::size_t size() const { return static_cast<std::size_t>(m_out.size()); }

    void rawByte(std::uint8_t b) { append(&b, 1); }
    void null() { tag(Tag::Null); }
    void boolean(bool v) { tag(v ? Tag::True : Tag::False); }

    void integer(std::int64_t v) {
        if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max()) {
            tag(Tag::Int32);
            scalar(static_cast<std::int32_t>(v));
        } else {
            tag(Tag::Int64);
            scalar(v);
        }
    }

    void float64(double v) {
        tag(Tag::Float64);
        align(8);
        scalar(v);
    }

    void string(std::string_view utf8) {
        tag(Tag::String);
        sizePrefix(utf8.size());
        append(utf8.data(), utf8.size());
    }

    void bytes(const void* data, std::size_t count) {
        tag(Tag::Uint8List);
        sizePrefix(count);
        append(data, count);
    }

    void int32List(const std::int32_t* data, std::size_t count) { typedList(Tag::Int32List, data, count); }
    // Any signed 64-bit integer type (std::int64_t and qint64 differ on some systems).
    template <typename I>
    requires(std::is_integral_v<I>&& std::is_signed_v<I> &&
             sizeof(I) == 8) void int64List(const I* data, std::size_t count) {
        typedList(Tag::Int64List, data, count);
    }
    void float32List(const float* data, std::size_t count) { typedList(Tag::Float32List, data, count); }
    void float64List(const double* data, std::size_t count) { typedList(Tag::Float64List, data, count); }

    // The caller writes `count` values after a list header and `count` key/value pairs after a map header.
    void listHeader(std::size_t count) {
        tag(Tag::List);
        sizePrefix(count);
    }
    void mapHeader(std::size_t count) {
        tag(Tag::Map);
        sizePrefix(count);
    }

private:
    void tag(Tag t) { rawByte(static_cast<std::uint8_t>(t)); }

    void append(const void* data, std::size_t count) {
        if (count == 0)
            return;
        const char* p = static_cast<const char*>(data);
        if constexpr (requires(Buffer & b) { b.append(p, 1); })
            m_out.append(p, static_cast<decltype(m_out.size())>(count));
        else
            m_out.insert(m_out.end(), p, p + count);
    }

    template <typename T> void scalar(T v) {
        std::uint8_t buf[sizeof(T)];
        storeLittleEndian(buf, &v, 1);
        append(buf, sizeof(T));
    }

    void align(std::size_t alignment) {
        static constexpr char kZeros[8] = {};
        const std::size_t mod = size() % alignment;
        if (mod != 0)
            append(kZeros, alignment - mod);
    }

    void sizePrefix(std::size_t count) {
        if (count > std::numeric_limits<std::uint32_t>::max())
            throw CodecFailure("Value too large to encode");
        if (count < 254) {
            rawByte(static_cast<std::uint8_t>(count));
        } else if (count <= 0xffff) {
            rawByte(254);
            scalar(static_cast<std::uint16_t>(count));
        } else {
            rawByte(255);
            scalar(static_cast<std::uint32_t>(count));
        }
    }

    template <typename T> void typedList(Tag t, const T* data, std::size_t count) {
        tag(t);
        sizePrefix(count);
        align(sizeof(T));
        if constexpr (std::endian::native == std::endian::little) {
            append(data, count * sizeof(T));
        } else {
            for (std::size_t i = 0; i < count; ++i)
                scalar(data[i]);
        }
    }

    Buffer& m_out;
};

// Reads the format's pieces from a byte range; every read checks the bytes left before it touches
// or allocates anything and fails with a CodecFailure naming what was cut short and where.
class Reader {
public:
    Reader(const void* data, std::size_t size, std::size_t pos = 0)
        : m_data(static_cast<const std::uint8_t*>(data)), m_size(size), m_pos(pos) {}

    std::size_t position() const { return m_pos; }
    std::size_t remaining() const { return m_size - m_pos; }
    bool atEnd() const { return m_pos >= m_size; }

    std::uint8_t byte(const char* what) {
        need(1, what);
        return m_data[m_pos++];
    }

    template <typename T> T scalar(const char* what) {
        need(sizeof(T), what);
        T v;
        loadLittleEndian(&v, m_data + m_pos, 1);
        m_pos += sizeof(T);
        return v;
    }

    // A size prefix.
    std::size_t sizePrefix();

    void skipAlignment(std::size_t alignment);

    // The next `count` bytes (checked), and moves past them.
    const std::uint8_t* take(std::size_t count, const char* what) {
        need(count, what);
        const std::uint8_t* p = m_data + m_pos;
        m_pos += count;
        return p;
    }

    void need(std::size_t count, const char* what) const {
        if (count > remaining())
            truncated(what);
    }

    [[noreturn]] void truncated(const char* what) const;
    [[noreturn]] void unknownTag(std::uint8_t tag) const;
    // Fails when bytes are left after a complete `what`.
    void expectEnd(const char* what) const;

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos;
};

// Reads one value into the value model `Model`, which provides:
//   Value; null(); boolean(bool); int32(int32_t); int64(int64_t); float64(double);
//   string(std::string_view utf8); bytes(const uint8_t*, size_t);
//   typedList<T>(const uint8_t* littleEndian, size_t count) for int32_t, int64_t, float, double;
//   List; makeList(size_t); append(List&, Value&&); finishList(List&&);
//   Map; makeMap(size_t); insert(Map&, Value&&, Value&&); finishMap(Map&&).
// makeList/makeMap may reserve their count: the decoder only opens a container when the input left
// can still hold one byte for every value not yet read at every open level together, so the sum of
// all reservations never exceeds the input's length.
template <typename Model> class ValueDecoder {
public:
    using Value = typename Model::Value;

    explicit ValueDecoder(Reader& reader) : m_in(reader) {}

    Value read() { return value(0); }

private:
    Value value(int depth) {
        if (depth > kMaxDepth)
            throw CodecFailure("Malformed message: nesting deeper than " + std::to_string(kMaxDepth));
        const std::uint8_t tag = m_in.byte("value tag");
        switch (static_cast<Tag>(tag)) {
        case Tag::Null:
            return Model::null();
        case Tag::True:
            return Model::boolean(true);
        case Tag::False:
            return Model::boolean(false);
        case Tag::Int32:
            return Model::int32(m_in.scalar<std::int32_t>("int32"));
        case Tag::Int64:
            return Model::int64(m_in.scalar<std::int64_t>("int64"));
        case Tag::Float64:
            m_in.skipAlignment(8);
            return Model::float64(m_in.scalar<double>("float64"));
        case Tag::LargeInt:
        case Tag::String: {
            const std::size_t n = m_in.sizePrefix();
            const std::uint8_t* p = m_in.take(n, "string");
            return Model::string(std::string_view(reinterpret_cast<const char*>(p), n));
        }
        case Tag::Uint8List: {
            const std::size_t n = m_in.sizePrefix();
            const std::uint8_t* p = m_in.take(n, "uint8 list");
            return Model::bytes(p, n);
        }
        case Tag::Int32List:
            return typedList<std::int32_t>("int32 list");
        case Tag::Int64List:
            return typedList<std::int64_t>("int64 list");
        case Tag::Float32List:
            return typedList<float>("float32 list");
        case Tag::Float64List:
            return typedList<double>("float64 list");
        case Tag::List: {
            const std::size_t n = m_in.sizePrefix();
            claim(n, "list");
            auto list = Model::makeList(n);
            for (std::size_t i = 0; i < n; ++i) {
                --m_pending;
                Model::append(list, value(depth + 1));
            }
            return Model::finishList(std::move(list));
        }
        case Tag::Map: {
            const std::size_t n = m_in.sizePrefix();
            claim(2 * static_cast<std::uint64_t>(n), "map");
            auto map = Model::makeMap(n);
            for (std::size_t i = 0; i < n; ++i) {
                --m_pending;
                Value k = value(depth + 1);
                --m_pending;
                Value v = value(depth + 1);
                Model::insert(map, std::move(k), std::move(v));
            }
            return Model::finishMap(std::move(map));
        }
        }
        m_in.unknownTag(tag);
    }

    // Every value takes at least one byte: `count` more values must fit in what is left after the
    // values still owed to the containers already open.
    void claim(std::uint64_t count, const char* what) {
        const auto free = static_cast<std::int64_t>(m_in.remaining()) - m_pending;
        if (free < 0 || count > static_cast<std::uint64_t>(free))
            m_in.truncated(what);
        m_pending += static_cast<std::int64_t>(count);
    }

    template <typename T> Value typedList(const char* what) {
        const std::size_t n = m_in.sizePrefix();
        m_in.skipAlignment(sizeof(T));
        if (n > m_in.remaining() / sizeof(T))
            m_in.truncated(what);
        const std::uint8_t* p = m_in.take(n * sizeof(T), what);
        return Model::template typedList<T>(p, n);
    }

    Reader& m_in;
    std::int64_t m_pending = 0; // values owed to the open containers, not yet begun
};

// Method calls and their answers (the standard method codec) over any value model that also
// provides isString(const Value&) and isNull(const Value&), and write(Writer<B>&, const Value&).
//   call             the method name (a string value), then the argument value
//   success answer   byte 0, then the result value
//   error answer     byte 1, then code (string), message (string or null), details (any value)
//                    and optionally a stack trace (string or null)
template <typename Model> struct MethodCallParts {
    typename Model::Value method;
    typename Model::Value arguments;
};

template <typename Model> struct EnvelopeParts {
    bool success = true;
    typename Model::Value result;  // the success result
    typename Model::Value code;    // error: a string
    typename Model::Value message; // error: a string or null
    typename Model::Value details; // error: any value
};

template <typename Model, typename Buffer>
void writeMethodCall(Buffer& out, const typename Model::Value& method, const typename Model::Value& args) {
    Writer<Buffer> w(out);
    Model::write(w, method);
    Model::write(w, args);
}

template <typename Model, typename Buffer>
void writeSuccessEnvelope(Buffer& out, const typename Model::Value& result) {
    Writer<Buffer> w(out);
    w.rawByte(kSuccessEnvelope);
    Model::write(w, result);
}

template <typename Model, typename Buffer>
void writeErrorEnvelope(Buffer& out, const typename Model::Value& code, const typename Model::Value& message,
                        const typename Model::Value& details) {
    Writer<Buffer> w(out);
    w.rawByte(kErrorEnvelope);
    Model::write(w, code);
    Model::write(w, message);
    Model::write(w, details);
}

template <typename Model> MethodCallParts<Model> readMethodCall(const void* data, std::size_t size) {
    Reader in(data, size);
    MethodCallParts<Model> call;
    call.method = ValueDecoder<Model>(in).read();
    if (!Model::isString(call.method))
        throw CodecFailure("Malformed method call: the method name is not a string");
    call.arguments = ValueDecoder<Model>(in).read();
    in.expectEnd("method call");
    return call;
}

template <typename Model> EnvelopeParts<Model> readEnvelope(const void* data, std::size_t size) {
    if (size == 0)
        throw CodecFailure("Malformed envelope: empty");
    Reader in(data, size);
    const std::uint8_t kind = in.byte("envelope kind");
    EnvelopeParts<Model> e;
    if (kind == kSuccessEnvelope) {
        e.result = ValueDecoder<Model>(in).read();
        in.expectEnd("success envelope");
        return e;
    }
    if (kind != kErrorEnvelope)
        throw CodecFailure("Malformed envelope: unknown kind " + std::to_string(kind));
    e.success = false;
    e.code = ValueDecoder<Model>(in).read();
    if (!Model::isString(e.code))
        throw CodecFailure("Malformed error envelope: the code is not a string");
    e.message = ValueDecoder<Model>(in).read();
    if (!Model::isNull(e.message) && !Model::isString(e.message))
        throw CodecFailure("Malformed error envelope: message is not a string");
    e.details = ValueDecoder<Model>(in).read();
    if (!in.atEnd()) {
        const auto stack = ValueDecoder<Model>(in).read();
        if (!Model::isNull(stack) && !Model::isString(stack))
            throw CodecFailure("Malformed error envelope: stack trace is not a string");
    }
    in.expectEnd("error envelope");
    return e;
}

} // namespace korvex::codec
