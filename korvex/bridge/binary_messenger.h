#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The answer to a binary message: the reply bytes, or none when no handler took the message
// (the method channel reads none as "not implemented").
using BinaryReply = std::optional<QByteArray>;
using BinaryMessageHandler = std::function<QCoro::Task<BinaryReply>(QByteArray)>;

// Carries binary messages by channel name between the application and the native side.
// Each side sends to the other and registers handlers for the messages it receives.
class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;
    // Delivers `message` to the other side's handler for `channel` and completes with its reply.
    virtual QCoro::Task<BinaryReply> send(QString channel, QByteArray message) = 0;
    // Installs (or, with an empty handler, removes) this side's handler for `channel`.
    virtual void setMessageHandler(const QString& channel, BinaryMessageHandler handler) = 0;
};

// Two connected in-process endpoints. A message is delivered from the event loop after the send
// (never inside the sender's own call), and messages in one direction arrive in the order sent.
class InProcessMessengerPair {
public:
    InProcessMessengerPair();
    ~InProcessMessengerPair();
    InProcessMessengerPair(const InProcessMessengerPair&) = delete;
    InProcessMessengerPair& operator=(const InProcessMessengerPair&) = delete;

    BinaryMessenger& first();
    BinaryMessenger& second();

private:
    class Endpoint;
    std::unique_ptr<Endpoint> m_first;
    std::unique_ptr<Endpoint> m_second;
};

// The process-wide messenger that the application and its in-process native side share.
namespace HostMessenger {
// The application's side (the engine bridge sends from here).
BinaryMessenger& application();
// The native side's end (the platform's native implementation registers its handlers here).
BinaryMessenger& native();
} // namespace HostMessenger
