/*
 * Builds and parses method calls and reply envelopes from values written back to back with
 * StandardMessageCodec. A call is the method name followed by its arguments. A reply starts with a
 * kind byte: 0 is followed by the result, and 1 by code, message and details. Decoding shares one
 * position across the values and rejects trailing bytes, and an error envelope is thrown as a
 * PlatformException rather than returned.
 */
#include "korvex/standard_method_codec.h"

#include "korvex/korvex_error.h"
#include "korvex/standard_message_codec.h"

namespace {

void expectEnd(const QByteArray& in, qsizetype pos, const char* what) {
    if (pos != in.size())
        throw CodecError(QStringLiteral("Malformed %1: %2 unexpected bytes at the end")
                             .arg(QLatin1String(what))
                             .arg(in.size() - pos));
}

// An absent value (an invalid QVariant) gives a null QString; a present value must be a string.
QString optionalText(const QVariant& v, const char* what) {
    if (!v.isValid())
        return {};
    if (v.typeId() != QMetaType::QString)
        throw CodecError(
            QStringLiteral("Malformed error envelope: %1 is not a string").arg(QLatin1String(what)));
    return v.toString();
}

} // namespace

QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall& call) {
    QByteArray out;
    StandardMessageCodec::writeValue(out, call.method);
    StandardMessageCodec::writeValue(out, call.arguments);
    return out;
}

MethodCall StandardMethodCodec::decodeMethodCall(const QByteArray& message) {
    qsizetype pos = 0;
    const QVariant name = StandardMessageCodec::readValue(message, pos);
    if (name.typeId() != QMetaType::QString)
        throw CodecError(QStringLiteral("Malformed method call: the method name is not a string"));
    QVariant args = StandardMessageCodec::readValue(message, pos);
    expectEnd(message, pos, "method call");
    return {name.toString(), std::move(args)};
}

QByteArray StandardMethodCodec::encodeSuccessEnvelope(const QVariant& result) {
    // Alignment padding is counted from byte 0, kind byte included, and decodeEnvelope reads from
    // the same origin: a double result has its tag at byte 1, six padding bytes after it, and its
    // value at byte 8.
    QByteArray out(1, '\0');
    StandardMessageCodec::writeValue(out, result);
    return out;
}

QByteArray StandardMethodCodec::encodeErrorEnvelope(const QString& code, const QString& message,
                                                    const QVariant& details) {
    QByteArray out(1, '\1');
    StandardMessageCodec::writeValue(out, code);
    // A null message is written as kNull, so optionalText treats it as absent when decoding, while
    // an empty but non-null message stays an empty string.
    StandardMessageCodec::writeValue(out, message.isNull() ? QVariant() : QVariant(message));
    StandardMessageCodec::writeValue(out, details);
    return out;
}

QVariant StandardMethodCodec::decodeEnvelope(const QByteArray& envelope) {
    if (envelope.isEmpty())
        throw CodecError(QStringLiteral("Malformed envelope: empty"));
    // Values start after the kind byte, but pos still counts from the start of the envelope so
    // that the padding matches the writer.
    qsizetype pos = 1;
    const char kind = envelope.at(0);
    if (kind == 0) {
        QVariant result = StandardMessageCodec::readValue(envelope, pos);
        expectEnd(envelope, pos, "success envelope");
        return result;
    }
    if (kind == 1) {
        const QVariant code = StandardMessageCodec::readValue(envelope, pos);
        if (code.typeId() != QMetaType::QString)
            throw CodecError(QStringLiteral("Malformed error envelope: the code is not a string"));
        const QString message = optionalText(StandardMessageCodec::readValue(envelope, pos), "message");
        QVariant details = StandardMessageCodec::readValue(envelope, pos);
        // A fourth value is read only if bytes remain; it must be a string or null, and it is then
        // dropped.
        if (pos < envelope.size())
            optionalText(StandardMessageCodec::readValue(envelope, pos), "stack trace");
        expectEnd(envelope, pos, "error envelope");
        // Kind 1 never returns: the decoded code, message and details travel in the exception.
        throw PlatformException(code.toString(), message, details);
    }
    throw CodecError(QStringLiteral("Malformed envelope: unknown kind %1").arg(static_cast<quint8>(kind)));
}
