#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// A call on a method channel: the method name and its argument value.
struct MethodCall {
    QString method;
    QVariant arguments;
};

// The standard method codec on top of the standard message codec:
//   call             string method name, then the argument value
//   success envelope byte 0, then the result value
//   error envelope   byte 1, then code (string), message (string or null), details (any value)
//                    and optionally a stack trace (string or null)
// A method that no handler implements is answered with no reply at all (see BinaryMessenger).
class StandardMethodCodec {
public:
    static QByteArray encodeMethodCall(const MethodCall& call);
    // Throws CodecError when the bytes are not a method call.
    static MethodCall decodeMethodCall(const QByteArray& message);

    static QByteArray encodeSuccessEnvelope(const QVariant& result);
    static QByteArray encodeErrorEnvelope(const QString& code, const QString& message,
                                          const QVariant& details = {});
    // Answers the result of a success envelope; throws PlatformException for an error envelope and
    // CodecError for anything malformed.
    static QVariant decodeEnvelope(const QByteArray& envelope);
};
