#pragma once

// The standard codec's values in standard C++ types, with the message and method codec over them.
// This is the form the Windows plugin library speaks; the application's QVariant form is
// StandardMessageCodec. Both write through wire_format.h, so their bytes are the same.

#include "korvex/codec/wire_format.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace korvex::codec {

class EncodableValue;
using EncodableList = std::vector<EncodableValue>;
// A map keeps its pairs in wire order; keys may be any value.
using EncodableMap = std::vector<std::pair<EncodableValue, EncodableValue>>;
using Bytes = std::vector<std::uint8_t>;

using EncodableVariant = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string,
                                      Bytes, std::vector<std::int32_t>, std::vector<std::int64_t>,
                                      std::vector<float>, std::vector<double>, EncodableList, EncodableMap>;

// null (std::monostate), bool, int32, int64, float64, UTF-8 string, uint8 list, the four typed
// lists, list and map. An int64 that fits in 32 bits is written as int32.
class EncodableValue : public EncodableVariant {
public:
    using EncodableVariant::EncodableVariant;
    EncodableValue() = default;
    EncodableValue(const char* text) : EncodableVariant(std::string(text)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(*this); }
    const EncodableVariant& variant() const { return *this; }
};

inline bool operator==(const EncodableValue& a, const EncodableValue& b) {
    return a.variant() == b.variant();
}

// The value model of wire_format.h for EncodableValue.
struct EncodableModel {
    using Value = EncodableValue;
    using List = EncodableList;
    using Map = EncodableMap;

    static Value null() { return {}; }
    static Value boolean(bool v) { return v; }
    static Value int32(std::int32_t v) { return v; }
    static Value int64(std::int64_t v) { return v; }
    static Value float64(double v) { return v; }
    static Value string(std::string_view utf8) { return std::string(utf8); }
    static Value bytes(const std::uint8_t* p, std::size_t n) { return Bytes(p, p + n); }
    template <typename T> static Value typedList(const std::uint8_t* littleEndian, std::size_t n) {
        std::vector<T> v(n);
        loadLittleEndian(v.data(), littleEndian, n);
        return v;
    }
    static List makeList(std::size_t n) {
        List l;
        l.reserve(n);
        return l;
    }
    static void append(List& l, Value&& v) { l.push_back(std::move(v)); }
    static Value finishList(List&& l) { return std::move(l); }
    static Map makeMap(std::size_t n) {
        Map m;
        m.reserve(n);
        return m;
    }
    static void insert(Map& m, Value&& k, Value&& v) { m.emplace_back(std::move(k), std::move(v)); }
    static Value finishMap(Map&& m) { return std::move(m); }

    static bool isString(const Value& v) { return std::holds_alternative<std::string>(v); }
    static bool isNull(const Value& v) { return v.isNull(); }

    template <typename Buffer> static void write(Writer<Buffer>& w, const Value& value);
};

// Throws CodecFailure for a value too large for the format.
Bytes encodeMessage(const EncodableValue& value);
// An empty message is null; throws CodecFailure for a truncated, malformed or trailing-garbage message.
EncodableValue decodeMessage(const std::uint8_t* data, std::size_t size);

struct EncodableMethodCall {
    std::string method;
    EncodableValue arguments;
};

// An answer read back: success with its result, or an error with code, message and details.
struct EncodableEnvelope {
    bool success = true;
    EncodableValue result;
    std::string code;
    std::optional<std::string> message;
    EncodableValue details;
};

Bytes encodeMethodCall(const EncodableMethodCall& call);
// Throws CodecFailure when the bytes are not a method call.
EncodableMethodCall decodeMethodCall(const std::uint8_t* data, std::size_t size);
Bytes encodeSuccessEnvelope(const EncodableValue& result);
Bytes encodeErrorEnvelope(const std::string& code, const std::optional<std::string>& message,
                          const EncodableValue& details = {});
// Throws CodecFailure for anything that is not an answer.
EncodableEnvelope decodeEnvelope(const std::uint8_t* data, std::size_t size);

template <typename Buffer> void EncodableModel::write(Writer<Buffer>& w, const Value& value) {
    struct Visit {
        Writer<Buffer>& w;
        void operator()(std::monostate) const { w.null(); }
        void operator()(bool v) const { w.boolean(v); }
        void operator()(std::int32_t v) const { w.integer(v); }
        void operator()(std::int64_t v) const { w.integer(v); }
        void operator()(double v) const { w.float64(v); }
        void operator()(const std::string& v) const { w.string(v); }
        void operator()(const Bytes& v) const { w.bytes(v.data(), v.size()); }
        void operator()(const std::vector<std::int32_t>& v) const { w.int32List(v.data(), v.size()); }
        void operator()(const std::vector<std::int64_t>& v) const { w.int64List(v.data(), v.size()); }
        void operator()(const std::vector<float>& v) const { w.float32List(v.data(), v.size()); }
        void operator()(const std::vector<double>& v) const { w.float64List(v.data(), v.size()); }
        void operator()(const EncodableList& v) const {
            w.listHeader(v.size());
            for (const auto& e : v)
                write(w, e);
        }
        void operator()(const EncodableMap& v) const {
            w.mapHeader(v.size());
            for (const auto& [k, e] : v) {
                write(w, k);
                write(w, e);
            }
        }
    };
    std::visit(Visit{w}, value.variant());
}

} // namespace korvex::codec
