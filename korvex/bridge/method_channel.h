#pragma once

#include "korvex/bridge/binary_messenger.h"
#include "korvex/bridge/standard_method_codec.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <functional>

// A named channel of method calls over a binary messenger with the standard method codec.
class MethodChannel {
public:
    // A handler answers the call's result. It throws PlatformException to answer an error
    // envelope and MissingPluginException to answer "not implemented"; any other exception
    // becomes an error envelope with the code "error" and the exception's text.
    using Handler = std::function<QCoro::Task<QVariant>(MethodCall)>;

    MethodChannel(QString name, BinaryMessenger* messenger);

    QString name() const { return m_name; }

    // Sends the call and answers the result. Throws MissingPluginException when the other side
    // does not implement the method (no handler, or an empty reply), PlatformException for an error answer
    // and CodecError for an answer that cannot be read.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {}) const;

    // Installs the handler for calls from the other side (an empty handler removes it).
    void setMethodCallHandler(Handler handler) const;

private:
    QString m_name;
    BinaryMessenger* m_messenger;
};
