/*
 * Turns the configured host list into TCP targets and checks reachability by opening one
 * connection per target at the same time. A check installed process-wide, when one is set,
 * replaces the default check built from the endpoints setting. Each connection reports into a
 * shared CheckState: the first success settles it true, and the last failure or time-out settles
 * it false. The coroutine waits on that state through a small awaitable and deletes the sockets
 * after it resumes.
 */
#include "app/modules/diagnosis/reachability.h"

#include "app/base/config/endpoints.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <coroutine>

namespace {

// Empty until `setCurrent` stores a check; setting null again brings back the default.
std::shared_ptr<ReachabilityCheck>& installed() {
    static std::shared_ptr<ReachabilityCheck> check;
    return check;
}

std::optional<ReachTarget> parseOne(const QString& entry) {
    ReachTarget t;
    QString host = entry;
    QString port;
    if (entry.startsWith(QLatin1Char('['))) {
        const qsizetype close = entry.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        host = entry.mid(1, close - 1);
        const QString rest = entry.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return std::nullopt;
            port = rest.mid(1);
        }
    } else if (entry.count(QLatin1Char(':')) == 1) {
        host = entry.section(QLatin1Char(':'), 0, 0);
        port = entry.section(QLatin1Char(':'), 1);
    }
    // More than one colon without brackets: an IPv6 address without a port.
    if (host.isEmpty())
        return std::nullopt;
    // A colon left in the host means an IPv6 literal, so it must parse as an address. A name
    // containing a colon is rejected.
    if (host.contains(QLatin1Char(':')) && QHostAddress(host).isNull())
        return std::nullopt;
    if (!port.isEmpty()) {
        bool ok = false;
        const uint p = port.toUInt(&ok);
        if (!ok || p == 0 || p > 65535)
            return std::nullopt;
        t.port = quint16(p);
    }
    t.host = host;
    return t;
}

// The shared state of one check: settled once, its waiter resumed from the event loop (never from
// inside a socket's signal).
struct CheckState {
    // Targets that have not yet failed; it starts at the target count.
    int pending = 0;
    bool done = false;
    bool reachable = false;
    std::coroutine_handle<> waiter;

    // Only the first call counts; results arriving after it, such as a late success, are ignored.
    void settle(bool ok) {
        if (done)
            return;
        done = true;
        reachable = ok;
        if (waiter) {
            auto h = waiter;
            waiter = nullptr;
            QTimer::singleShot(0, [h] { h.resume(); });
        }
    }
    void failedOne() {
        // Settles false when the last outstanding target fails. A success before that has already
        // settled true.
        if (--pending <= 0)
            settle(false);
    }
};

struct CheckAwait {
    std::shared_ptr<CheckState> state;
    // A state that settled before the await, as with an empty target list, does not suspend at
    // all.
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { state->waiter = h; }
    void await_resume() const noexcept {}
};

} // namespace

std::shared_ptr<ReachabilityCheck> ReachabilityCheck::current() {
    if (installed())
        return installed();
    // A new check is built on each call, from the setting's current text.
    return std::make_shared<TcpReachabilityCheck>(parseTargets(Endpoints::current().reachabilityHosts));
}

void ReachabilityCheck::setCurrent(std::shared_ptr<ReachabilityCheck> check) {
    installed() = std::move(check);
}

QList<ReachTarget> ReachabilityCheck::parseTargets(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    QList<ReachTarget> out;
    for (const QString& entry : text.split(separators, Qt::SkipEmptyParts)) {
        if (const auto t = parseOne(entry))
            out << *t;
    }
    return out;
}

TcpReachabilityCheck::TcpReachabilityCheck(QList<ReachTarget> targets, int timeoutMs)
    : m_targets(std::move(targets)), m_timeoutMs(timeoutMs) {}

QCoro::Task<bool> TcpReachabilityCheck::hasConnection() {
    auto state = std::make_shared<CheckState>();
    state->pending = int(m_targets.size());
    // The sockets and their timers live under one holder, deleted once the check has settled.
    auto* holder = new QObject();
    for (const ReachTarget& t : m_targets) {
        auto* socket = new QTcpSocket(holder);
        socket->setProxy(QNetworkProxy::NoProxy);
        auto* timer = new QTimer(holder);
        timer->setSingleShot(true);
        // Each socket counts once: connected, failed or timed out, whichever comes first.
        auto counted = std::make_shared<bool>(false);
        auto fail = [state, socket, timer, counted] {
            if (*counted)
                return;
            *counted = true;
            timer->stop();
            socket->abort();
            state->failedOne();
        };
        QObject::connect(socket, &QTcpSocket::connected, holder, [state, socket, timer, counted] {
            if (*counted)
                return;
            *counted = true;
            timer->stop();
            socket->abort();
            // The first connection settles the check true. The other sockets keep running until
            // the holder is deleted; their failures only lower `pending`.
            state->settle(true);
        });
        QObject::connect(socket, &QAbstractSocket::errorOccurred, holder, fail);
        QObject::connect(timer, &QTimer::timeout, holder, fail);
        timer->start(m_timeoutMs);
        const QHostAddress address(t.host);
        // Text that is not an IP literal is connected to by host name, which includes a name
        // lookup.
        if (address.isNull())
            socket->connectToHost(t.host, t.port);
        else
            socket->connectToHost(address, t.port);
    }
    // With no targets nothing would ever settle, so an empty list answers false at once.
    if (m_targets.isEmpty())
        state->settle(false);
    CheckAwait settled{state}; // a named awaitable: g++ 12 mis-builds temporaries in co_await
    co_await settled;
    // Deleted later rather than at once, as the sockets may still be delivering signals.
    holder->deleteLater();
    const bool reachable = state->reachable;
    co_return reachable;
}
