/*
 * Carries method calls both ways over a named messenger channel using the standard method codec.
 * Outgoing, invokeMethod encodes the call, awaits the reply and decodes its envelope. Incoming,
 * setMethodCallHandler wraps a Handler so that each outcome becomes a reply: a success envelope,
 * an error envelope, or no reply at all for "not implemented".
 */
#include "korvex/bridge/method_channel.h"

#include "korvex/bridge/korvex_error.h"

MethodChannel::MethodChannel(QString name, BinaryMessenger* messenger)
    : m_name(std::move(name)), m_messenger(messenger) {}

QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariant arguments) const {
    const QByteArray message = StandardMethodCodec::encodeMethodCall({method, std::move(arguments)});
    const BinaryReply reply = co_await m_messenger->send(m_name, message);
    // No handler, or an empty reply, means the other side does not implement the method.
    if (!reply || reply->isEmpty())
        throw MissingPluginException(method, m_name);
    co_return StandardMethodCodec::decodeEnvelope(*reply);
}

void MethodChannel::setMethodCallHandler(Handler handler) const {
    if (!handler) {
        m_messenger->setMessageHandler(m_name, {});
        return;
    }
    m_messenger->setMessageHandler(
        m_name, [handler = std::move(handler)](QByteArray message) -> QCoro::Task<BinaryReply> {
            MethodCall call;
            try {
                call = StandardMethodCodec::decodeMethodCall(message);
            } catch (const CodecError& e) {
                co_return StandardMethodCodec::encodeErrorEnvelope(QStringLiteral("malformed_call"),
                                                                   e.message());
            }
            // MissingPluginException, PlatformException and CodecError all reach std::exception
            // through KorvexError, so they must be caught before the last clause; otherwise they
            // would turn into "error" envelopes.
            try {
                const QVariant result = co_await handler(std::move(call));
                co_return StandardMethodCodec::encodeSuccessEnvelope(result);
            } catch (const MissingPluginException&) {
                // Sending no reply is what invokeMethod on the calling side turns into
                // MissingPluginException, so "not implemented" crosses the channel intact.
                co_return std::nullopt;
            } catch (const PlatformException& e) {
                co_return StandardMethodCodec::encodeErrorEnvelope(e.code(), e.text(), e.details());
            } catch (const CodecError& e) {
                // Any CodecError raised in this block, whether by the handler or while encoding
                // its result, is answered with the code "encode_error".
                co_return StandardMethodCodec::encodeErrorEnvelope(QStringLiteral("encode_error"),
                                                                   e.message());
            } catch (const std::exception& e) {
                co_return StandardMethodCodec::encodeErrorEnvelope(QStringLiteral("error"),
                                                                   QString::fromUtf8(e.what()));
            }
        });
}
