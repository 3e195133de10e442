/*
 * Implements the standard-C++ message and method codec by instantiating the shared wire_format.h
 * templates with EncodableModel. Writes go into a fresh Bytes vector, and reads take a raw pointer
 * and size. The std::get calls rely on the shared reader having already checked that the
 * string-typed parts are strings.
 */
#include "korvex/codec/encodable_value.h"

namespace korvex::codec {

Bytes encodeMessage(const EncodableValue& value) {
    Bytes out;
    Writer<Bytes> w(out);
    EncodableModel::write(w, value);
    return out;
}

EncodableValue decodeMessage(const std::uint8_t* data, std::size_t size) {
    // An empty message decodes to null instead of failing, unlike an envelope, which readEnvelope
    // rejects when empty.
    if (size == 0)
        return {};
    Reader in(data, size);
    EncodableValue v = ValueDecoder<EncodableModel>(in).read();
    // Bytes left after the single value fail the decode.
    in.expectEnd("message");
    return v;
}

Bytes encodeMethodCall(const EncodableMethodCall& call) {
    Bytes out;
    writeMethodCall<EncodableModel>(out, EncodableValue(call.method), call.arguments);
    return out;
}

EncodableMethodCall decodeMethodCall(const std::uint8_t* data, std::size_t size) {
    auto parts = readMethodCall<EncodableModel>(data, size);
    // readMethodCall has already checked that the method holds a std::string, so this std::get
    // cannot throw.
    return {std::get<std::string>(std::move(parts.method)), std::move(parts.arguments)};
}

Bytes encodeSuccessEnvelope(const EncodableValue& result) {
    Bytes out;
    writeSuccessEnvelope<EncodableModel>(out, result);
    return out;
}

Bytes encodeErrorEnvelope(const std::string& code, const std::optional<std::string>& message,
                          const EncodableValue& details) {
    Bytes out;
    // std::nullopt is written as the null tag.
    writeErrorEnvelope<EncodableModel>(out, EncodableValue(code),
                                       message ? EncodableValue(*message) : EncodableValue(), details);
    return out;
}

EncodableEnvelope decodeEnvelope(const std::uint8_t* data, std::size_t size) {
    auto parts = readEnvelope<EncodableModel>(data, size);
    EncodableEnvelope e;
    e.success = parts.success;
    if (parts.success) {
        e.result = std::move(parts.result);
        return e;
    }
    // readEnvelope rejected any code that is not a string.
    e.code = std::get<std::string>(std::move(parts.code));
    // A null message leaves the optional empty; any other message was checked to be a string.
    if (!parts.message.isNull())
        e.message = std::get<std::string>(std::move(parts.message));
    e.details = std::move(parts.details);
    return e;
}

} // namespace korvex::codec
