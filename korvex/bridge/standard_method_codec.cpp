/*
 * Adapts the shared method-codec templates of wire_format.h to Qt values by instantiating them
 * with QtValueModel. Each method runs its read or write inside korvex::qtCodecCall. Writes append
 * to a fresh QByteArray. Reads hand the raw bytes and size to the shared reader and turn the
 * string parts it returns into QString.
 */
#include "korvex/bridge/standard_method_codec.h"

#include "korvex/bridge/korvex_error.h"
#include "korvex/bridge/standard_codec_model.h"

namespace wire = korvex::codec;

QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall& call) {
    QByteArray out;
    korvex::qtCodecCall([&] { wire::writeMethodCall<QtValueModel>(out, call.method, call.arguments); });
    return out;
}

MethodCall StandardMethodCodec::decodeMethodCall(const QByteArray& message) {
    auto parts = korvex::qtCodecCall([&] {
        return wire::readMethodCall<QtValueModel>(message.constData(),
                                                  static_cast<std::size_t>(message.size()));
    });
    // readMethodCall has already rejected a method name that is not a string, so toString yields
    // the name itself.
    return {parts.method.toString(), std::move(parts.arguments)};
}

QByteArray StandardMethodCodec::encodeSuccessEnvelope(const QVariant& result) {
    QByteArray out;
    korvex::qtCodecCall([&] { wire::writeSuccessEnvelope<QtValueModel>(out, result); });
    return out;
}

QByteArray StandardMethodCodec::encodeErrorEnvelope(const QString& code, const QString& message,
                                                    const QVariant& details) {
    QByteArray out;
    korvex::qtCodecCall([&] {
        // A null QString becomes a null QVariant, so the message goes out as the null tag; an
        // empty but non-null QString is still written as a string.
        wire::writeErrorEnvelope<QtValueModel>(out, code, message.isNull() ? QVariant() : QVariant(message),
                                               details);
    });
    return out;
}

QVariant StandardMethodCodec::decodeEnvelope(const QByteArray& envelope) {
    auto parts = korvex::qtCodecCall([&] {
        return wire::readEnvelope<QtValueModel>(envelope.constData(),
                                                static_cast<std::size_t>(envelope.size()));
    });
    // Any trailing stack trace has already been read, checked and dropped by readEnvelope, so only
    // code, message and details reach the exception.
    if (parts.success)
        return std::move(parts.result);
    throw PlatformException(parts.code.toString(), parts.message.toString(), std::move(parts.details));
}
