/*
 * Connects two in-process endpoints that hand each message to the other side's handler for its
 * channel. Each endpoint keeps its own handler table and a pointer to its peer, which the pair's
 * constructor sets. `send` waits for the next event loop turn before it looks up the handler, so a
 * reply never arrives inside the sender's own call. HostMessenger holds one process-wide pair: its
 * first end is the application and its second end is the native side.
 */
#include "korvex/bridge/binary_messenger.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>

namespace {

// Resumes the awaiting coroutine from the event loop (posted events keep their order).
struct NextEventLoopTurn {
    // With no application object there is no loop to post to, so the coroutine continues at once.
    bool await_ready() const noexcept { return QCoreApplication::instance() == nullptr; }
    void await_suspend(std::coroutine_handle<> h) const {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

} // namespace

class InProcessMessengerPair::Endpoint : public BinaryMessenger {
public:
    Endpoint* peer = nullptr;
    QHash<QString, BinaryMessageHandler> handlers;

    QCoro::Task<BinaryReply> send(QString channel, QByteArray message) override {
        // The peer is read before suspending, but the handler is looked up after the hop, so a
        // handler installed or removed in between is the one that counts.
        Endpoint* target = peer;
        co_await NextEventLoopTurn{};
        const BinaryMessageHandler handler = target->handlers.value(channel);
        // A channel with no handler answers none rather than failing.
        if (!handler)
            co_return std::nullopt;
        co_return co_await handler(std::move(message));
    }

    void setMessageHandler(const QString& channel, BinaryMessageHandler handler) override {
        if (handler)
            handlers.insert(channel, std::move(handler));
        else
            handlers.remove(channel);
    }
};

InProcessMessengerPair::InProcessMessengerPair()
    : m_first(std::make_unique<Endpoint>()), m_second(std::make_unique<Endpoint>()) {
    // Each endpoint sends to the other, and the pair owns both, so references from first() and
    // second() stay valid for the pair's life.
    m_first->peer = m_second.get();
    m_second->peer = m_first.get();
}

InProcessMessengerPair::~InProcessMessengerPair() = default;

BinaryMessenger& InProcessMessengerPair::first() {
    return *m_first;
}
BinaryMessenger& InProcessMessengerPair::second() {
    return *m_second;
}

namespace HostMessenger {

namespace {
InProcessMessengerPair& pair() {
    // Lives as long as the process: handlers may be reached until the very end.
    static auto* p = new InProcessMessengerPair;
    return *p;
}
} // namespace

BinaryMessenger& application() {
    return pair().first();
}
BinaryMessenger& native() {
    return pair().second();
}

} // namespace HostMessenger
