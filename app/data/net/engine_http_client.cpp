#include "app/data/net/engine_http_client.h"

#include "app/base/platform/platform.h"
#include "app/base/utils/file_logger.h"
#include "app/data/net/http_answer.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <optional>

using Interceptors = std::vector<std::shared_ptr<HttpInterceptor>>;

// One request on its way, shared by the awaiting coroutine and the connection that carries it.
struct EngineExchange {
    // Kept for error messages and for the HttpError of every failure.
    QUrl url;
    // Host and port serve both the Host header and the matching of idle connections.
    QByteArray host;
    quint16 port = 0;
    QByteArray bytes; // the whole request as sent
    bool headRequest = false;
    // Copied from the configuration at send, so a later change of time-outs does not touch a
    // running exchange.
    qint64 connectTimeoutMs = 0;
    qint64 receiveTimeoutMs = 0;
    qint64 deadlineMs = 0; // the whole exchange, from the start
    // Upper bound of the answer body, checked before a declared length or chunk is accepted.
    qint64 maxBodyBytes = 0;
    qint64 startMs = 0;
    bool retried = false; // sent again once after a kept-alive connection turned out closed

    // Set before the waiter is resumed; ExchangeAwait reads it so a coroutine reaching co_await
    // after the exchange has already ended does not suspend.
    bool done = false;
    std::optional<HttpError> error;
    int status = 0;
    QString reason;
    QByteArray body;
    // The suspended coroutine; empty until ExchangeAwait suspends and again once finish has taken
    // it.
    std::coroutine_handle<> waiter;

    // Ends the exchange and resumes its coroutine from the event loop, never from inside a
    // socket's signal: the resumed code may start the next request or free the client.
    void finish() {
        done = true;
        if (!waiter)
            return;
        // Taking the handle out means a second finish cannot resume the coroutine twice.
        const std::coroutine_handle<> h = std::exchange(waiter, {});
        // Without an application instance there is no event loop to queue on, so the coroutine
        // resumes directly.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [h] { h.resume(); }, Qt::QueuedConnection);
        else
            h.resume();
    }
    void fail(HttpError e) {
        error = std::move(e);
        finish();
    }
};

namespace {

// Suspends unless the exchange is done and leaves the handle for finish; the result is read from
// the exchange after resumption.
struct ExchangeAwait {
    std::shared_ptr<EngineExchange> exchange;
    bool await_ready() const noexcept { return exchange->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { exchange->waiter = h; }
    void await_resume() const noexcept {}
};

// Every failure of send, including those found before anything is sent, goes through here so each
// interceptor sees the error before it is thrown.
[[noreturn]] void raise(const Interceptors& interceptors, const HttpRequest& request, HttpError error) {
    for (const auto& i : interceptors)
        i->onError(request, error);
    throw error;
}

// CR, LF or NUL would end a header line early or insert another line into the request bytes.
bool headerSafe(const QByteArray& text) {
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

// The framing headers are the client's own; a caller's copy of them is not sent.
bool framingHeader(const QByteArray& name) {
    for (const char* own : {"Host", "Content-Length", "Transfer-Encoding", "Connection"})
        if (name.compare(own, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray requestBytes(const HttpRequest& request, const QByteArray& host, quint16 port) {
    QByteArray target = request.url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (request.url.hasQuery())
        target += '?' + request.url.query(QUrl::FullyEncoded).toLatin1();
    // Only a GET with an empty body goes without Content-Length; every other request sends one,
    // "Content-Length: 0" included.
    const bool sendsBody = !request.body.isEmpty() || request.method != "GET";
    QByteArray out;
    out.reserve(160 + request.body.size());
    // No Connection header is written: HTTP/1.1 keeps the connection open by default, which is
    // what lets it be reused.
    out += request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + ':' + QByteArray::number(port) +
           "\r\n";
    if (!request.hasHeader("Content-Type"))
        out += "Content-Type: application/json\r\n";
    for (const auto& h : request.headers) {
        if (framingHeader(h.first))
            continue;
        out += h.first + ": " + h.second + "\r\n";
    }
    if (sendsBody)
        out += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\n";
    out += "\r\n";
    out += request.body;
    return out;
}

} // namespace

// One kept-alive connection to the engine and the answer parser of the exchange it carries.
class EngineConnection : public QObject {
public:
    // Parented to the owner, with socket and timer parented to the connection; each socket signal
    // routes into one handler below, and the single-shot watch timer is re-armed by
    // checkDeadlines.
    EngineConnection(EngineHttpClient* owner, const QByteArray& host, quint16 port)
        : QObject(owner), m_owner(owner), m_host(host), m_port(port), m_socket(new QTcpSocket(this)),
          m_watch(new QTimer(this)) {
        m_watch->setSingleShot(true);
        // "localhost" is the loopback address; no name lookup (and no lookup thread) is needed.
        m_addresses = {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)};
        connect(m_socket, &QTcpSocket::connected, this, [this] { onConnected(); });
        connect(m_socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        connect(m_socket, &QTcpSocket::bytesWritten, this, [this](qint64) { onBytesWritten(); });
        connect(m_socket, &QTcpSocket::errorOccurred, this,
                [this](QAbstractSocket::SocketError e) { onSocketError(e); });
        connect(m_socket, &QTcpSocket::disconnected, this, [this] { onClosed(); });
        connect(m_watch, &QTimer::timeout, this, [this] { checkDeadlines(); });
    }

    // Idle connections are reused only for the same host and port.
    bool matches(const QByteArray& host, quint16 port) const { return host == m_host && port == m_port; }
    // Idle and still open, with nothing unread: it may carry the next request.
    bool reusable() const {
        return !m_exchange && m_socket->state() == QAbstractSocket::ConnectedState &&
               m_socket->bytesAvailable() == 0;
    }
    bool watching() const { return m_watch->isActive(); }

    // Resets all per-exchange parse state. A still-connected socket writes at once, with no new
    // peer check, and counts as reused; otherwise the socket connects to the current loopback
    // address. The watch is armed only if the exchange has not already ended during these calls.
    void begin(std::shared_ptr<EngineExchange> exchange) {
        m_exchange = std::move(exchange);
        m_sent = false;
        m_answered = false;
        m_buffer.clear();
        m_phase = Phase::Head;
        m_lastDataMs = m_exchange->startMs;
        if (m_socket->state() == QAbstractSocket::ConnectedState) {
            m_reused = true;
            write();
        } else {
            m_socket->connectToHost(m_addresses.value(m_addressIndex), m_port);
        }
        if (m_exchange && !m_exchange->done)
            armWatch();
    }

    // The owner goes away: the exchange ends as cancelled and no signal reaches the owner again.
    void cancel() {
        // Signals are cut first, so nothing that abort emits reaches a handler of this connection
        // or its owner.
        m_socket->disconnect(this);
        m_watch->stop();
        m_socket->abort();
        // Taking the exchange out fails it at most once, even when cancel follows a fail or
        // complete.
        if (auto ex = std::exchange(m_exchange, {}))
            ex->fail(HttpError(HttpError::Kind::Cancelled, QStringLiteral("Request cancelled"), ex->url));
    }

private:
    enum class Phase { Head, Fixed, ChunkSize, ChunkData, ChunkEnd, Trailer, UntilClose };

    // onBytesWritten is also called directly, so the request counts as sent as soon as nothing is
    // left to write, whether or not a bytesWritten signal follows.
    void write() {
        m_socket->write(m_exchange->bytes);
        m_socket->flush();
        onBytesWritten();
    }

    // m_connected is set before the peer check: a later error on this socket then no longer tries
    // the other loopback address.
    void onConnected() {
        m_connected = true;
        // LowDelayOption turns off Nagle's algorithm, so small requests and answers are not held
        // back.
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (!m_exchange)
            return;
        // Every request carries the engine's auth key, some a secret body: they are written only
        // once the program at the other end of this very connection is known to be this user's.
        // A kept-alive connection keeps its peer, so the check is made once per connection.
        const SocketPeerCheck::Result peer = Platform::socketPeerCheck().peerOf(m_socket->socketDescriptor());
        // Any verdict other than ThisUser, including a check that could not be made, fails the
        // exchange and discards the connection before a byte is written.
        if (peer.verdict != SocketPeerCheck::Verdict::ThisUser) {
            failUntrusted(peer);
            return;
        }
        write();
    }

    // From here currentDeadline counts the receive time-out from m_lastDataMs instead of the
    // connect time-out from the start.
    void onBytesWritten() {
        if (m_exchange && !m_sent && m_socket->bytesToWrite() == 0) {
            m_sent = true;
            m_lastDataMs = Platform::clock().nowMs();
        }
    }

    void onReadyRead() {
        if (!m_exchange) {
            // Nothing was asked: an idle connection that speaks on its own is not used again.
            m_socket->readAll();
            m_owner->discard(this);
            return;
        }
        // Any answer byte also marks the request as sent and restarts the receive time-out;
        // m_answered rules out the stale retry from now on.
        m_buffer += m_socket->readAll();
        m_answered = true;
        m_sent = true;
        m_lastDataMs = Platform::clock().nowMs();
        parse();
    }

    // Errors of an idle connection drop it; a remote close takes the close path, which may still
    // finish an answer that runs until close.
    void onSocketError(QAbstractSocket::SocketError e) {
        if (!m_exchange) {
            m_owner->discard(this);
            return;
        }
        if (e == QAbstractSocket::RemoteHostClosedError) {
            onClosed();
            return;
        }
        if (!m_connected) {
            // Refused on one loopback address: the other one is tried, and when that fails too
            // (refused, or no such address on this system) nothing listens on the port.
            const bool refused = e == QAbstractSocket::ConnectionRefusedError || m_addressIndex > 0;
            // Example: refused on IPv4 (index 0) moves to IPv6 (index 1); any error there is then
            // taken as refused and ends with ConnectionRefused.
            if (refused && m_addressIndex + 1 < m_addresses.size()) {
                ++m_addressIndex;
                m_socket->abort();
                m_socket->connectToHost(m_addresses.value(m_addressIndex), m_port);
                return;
            }
            if (refused) {
                fail(HttpError(
                    HttpError::Kind::ConnectionRefused,
                    QStringLiteral("Connection refused by %1").arg(HttpAnswer::hostText(m_exchange->url)),
                    m_exchange->url));
                return;
            }
        }
        // Reached by errors after connecting and by connect errors other than refusal on the first
        // address; a fresh connection never retries, so these fail as network errors.
        if (retryStale())
            return;
        if (m_answered)
            failCutShort(m_socket->errorString());
        else
            failNetwork(m_socket->errorString());
    }

    // Drains and parses what is left before judging the close: an answer without length ends
    // cleanly here, a stale reused connection is retried, anything else fails.
    void onClosed() {
        if (!m_exchange) {
            m_owner->discard(this);
            return;
        }
        m_buffer += m_socket->readAll();
        if (!m_buffer.isEmpty()) {
            m_answered = true;
            parse();
        }
        // parse may have completed or failed the exchange already.
        if (!m_exchange)
            return;
        if (m_phase == Phase::UntilClose) {
            // A body read until close never leaves a connection to reuse.
            complete(false);
            return;
        }
        if (retryStale())
            return;
        if (m_answered)
            failCutShort(QStringLiteral("the connection closed before the whole answer arrived"));
        else
            failNetwork(QStringLiteral("the connection closed without an answer"));
    }

    // A kept-alive connection that the engine closed while it was idle fails before any answer
    // byte; the request then goes once more on a new connection.
    bool retryStale() {
        // At most one retry per exchange, and only on a reused connection before any answer byte;
        // a fresh connection or one that already got answer bytes fails instead.
        if (!m_reused || m_answered || m_exchange->retried)
            return false;
        auto ex = std::exchange(m_exchange, {});
        ex->retried = true;
        m_watch->stop();
        m_owner->discard(this);
        // fresh = true skips the idle list and opens a new connection; startMs is unchanged, so
        // the deadlines keep counting from the first attempt.
        m_owner->start(ex, true);
        return true;
    }

    void armWatch() {
        // The deadlines are on the program's clock; the watcher looks at it at least every 100 ms
        // (at the deadline itself on the real clock) and stops with its request.
        const qint64 now = Platform::clock().nowMs();
        const qint64 next = std::min(currentDeadline(), overallDeadline());
        // Example: a deadline 250 ms ahead arms 100 ms; one already passed arms 0, so
        // checkDeadlines runs on the next pass of the event loop.
        m_watch->start(int(std::clamp<qint64>(next - now, 0, 100)));
    }

    // Each arriving read pushes the receive deadline back. Example with 15 s time-outs: request
    // written at 1 s and data at 20 s give 35 s.
    qint64 currentDeadline() const {
        return m_sent ? m_lastDataMs + m_exchange->receiveTimeoutMs
                      : m_exchange->startMs + m_exchange->connectTimeoutMs;
    }
    // Fixed from the start whatever data arrives: 15 + 2 × 15 = 45 s with the default time-outs,
    // so a slow trickle of data still ends there.
    qint64 overallDeadline() const { return m_exchange->startMs + m_exchange->deadlineMs; }

    void checkDeadlines() {
        if (!m_exchange)
            return;
        const qint64 now = Platform::clock().nowMs();
        const QUrl& url = m_exchange->url;
        // The connect and receive deadlines are checked before the overall one, so a time-out
        // reports the phase it happened in when both have passed.
        if (!m_sent && now >= currentDeadline()) {
            fail(HttpError(
                HttpError::Kind::ConnectTimeout,
                QStringLiteral("Connection to %1 timed out after %2")
                    .arg(HttpAnswer::hostText(url), HttpAnswer::durationText(m_exchange->connectTimeoutMs)),
                url));
        } else if (m_sent && now >= currentDeadline()) {
            fail(HttpError(
                HttpError::Kind::ReceiveTimeout,
                QStringLiteral("No answer from %1 within %2")
                    .arg(HttpAnswer::hostText(url), HttpAnswer::durationText(m_exchange->receiveTimeoutMs)),
                url));
        } else if (now >= overallDeadline()) {
            fail(HttpError(
                HttpError::Kind::ReceiveTimeout,
                QStringLiteral("Request to %1 did not complete within %2")
                    .arg(HttpAnswer::hostText(url), HttpAnswer::durationText(m_exchange->deadlineMs)),
                url));
        } else {
            armWatch();
        }
    }

    void failNetwork(const QString& detail) {
        fail(HttpError(
            HttpError::Kind::Network,
            QStringLiteral("Network error with %1: %2").arg(HttpAnswer::hostText(m_exchange->url), detail),
            m_exchange->url));
    }

    // A transport failure after answer bytes arrived: what came is never taken as the answer.
    void failCutShort(const QString& detail) {
        fail(HttpError(HttpError::Kind::Network,
                       QStringLiteral("Answer from %1 was cut short: %2")
                           .arg(HttpAnswer::hostText(m_exchange->url), detail),
                       m_exchange->url, m_status));
    }

    // Logs a warning and fails with UntrustedPeer; the uid appears only for OtherUser.
    void failUntrusted(const SocketPeerCheck::Result& peer) {
        const QString host = HttpAnswer::hostText(m_exchange->url);
        const QString why =
            peer.verdict == SocketPeerCheck::Verdict::OtherUser
                ? QStringLiteral("its listener belongs to another user (uid %1)").arg(peer.uid)
                : QStringLiteral("the owner of its listener could not be checked");
        fLogger().w(QStringLiteral("engine connection to %1 not used: %2").arg(host, why));
        fail(HttpError(HttpError::Kind::UntrustedPeer,
                       QStringLiteral("Nothing sent to %1: %2").arg(host, why), m_exchange->url));
    }

    // A malformed answer is reported as a network error with the detail in its text.
    void failBadAnswer(const QString& detail) {
        failNetwork(QStringLiteral("malformed answer (%1)").arg(detail));
    }

    // Carries BadBody and the parsed status, unlike the other parse failures.
    void failTooLarge() {
        fail(HttpError(HttpError::Kind::BadBody,
                       QStringLiteral("Server %1 sent an answer larger than %2 bytes")
                           .arg(HttpAnswer::hostText(m_exchange->url))
                           .arg(m_exchange->maxBodyBytes),
                       m_exchange->url, m_status));
    }

    // The connection is not used again after a failure.
    void fail(HttpError error) {
        m_watch->stop();
        auto ex = std::exchange(m_exchange, {});
        // m_exchange is cleared first, so the cancel inside discard finds no exchange and the
        // error below is the only one delivered.
        m_owner->discard(this);
        ex->fail(std::move(error));
    }

    // Hands status, reason and body to the exchange and settles the connection's fate before
    // finish queues the resume.
    void complete(bool keepAlive) {
        m_watch->stop();
        auto ex = std::exchange(m_exchange, {});
        ex->status = m_status;
        ex->reason = m_reason;
        ex->body = std::move(m_body);
        // Bytes beyond the answer were never asked for: such a connection is not reused.
        if (keepAlive && m_buffer.isEmpty() && m_socket->bytesAvailable() == 0)
            m_owner->release(this);
        else
            m_owner->discard(this);
        ex->finish();
    }

    // Checked against a declared size before its bytes arrive (Content-Length, each chunk) and
    // against each read when reading until close. Example: limit 1000, 900 bytes so far and a
    // 200-byte chunk gives 1100 and fails.
    bool bodyFits(qint64 more) {
        if (m_body.size() + more <= m_exchange->maxBodyBytes)
            return true;
        failTooLarge();
        return false;
    }

    // Moves up to the remaining body bytes (of the answer or of one chunk) from the buffer to the
    // body; answers whether they are all there.
    bool takeRemaining() {
        // Example: 10 remaining and 4 buffered takes 4, leaves 6 and answers false.
        const qint64 take = std::min<qint64>(m_remaining, m_buffer.size());
        m_body += QByteArrayView(m_buffer).first(take);
        m_buffer.remove(0, take);
        m_remaining -= take;
        return m_remaining == 0;
    }

    // Reads as much of the answer as the buffer holds; ends the exchange when it is complete.
    void parse() {
        // Each phase either consumes bytes and moves on (break) or waits for more (return); any
        // complete or fail clears m_exchange and ends the loop.
        while (m_exchange) {
            switch (m_phase) {
            case Phase::Head:
                if (!parseHead())
                    return;
                break;
            case Phase::Fixed:
                // Bytes past the fixed length stay in the buffer, which makes complete discard the
                // connection.
                if (takeRemaining())
                    complete(m_keepAlive);
                return;
            case Phase::UntilClose:
                // Everything buffered is body; the end comes only from onClosed.
                if (!bodyFits(m_buffer.size()))
                    return;
                m_body += m_buffer;
                m_buffer.clear();
                return;
            case Phase::ChunkSize: {
                // A size line is hex with an optional ";extension", e.g. "1a;x=y" gives 26.
                const qsizetype end = m_buffer.indexOf("\r\n");
                if (end < 0) {
                    // A size line is bounded at 1024 buffered bytes without its CRLF.
                    if (m_buffer.size() > 1024)
                        failBadAnswer(QStringLiteral("chunk size line too long"));
                    return;
                }
                QByteArray line = m_buffer.left(end);
                m_buffer.remove(0, end + 2);
                const qsizetype ext = line.indexOf(';');
                if (ext >= 0)
                    line.truncate(ext);
                bool ok = false;
                const qint64 size = line.trimmed().toLongLong(&ok, 16);
                if (!ok || size < 0 || line.trimmed().isEmpty()) {
                    failBadAnswer(QStringLiteral("bad chunk size"));
                    return;
                }
                // The zero-size chunk ends the data; trailer lines follow.
                if (size == 0) {
                    m_phase = Phase::Trailer;
                } else {
                    if (!bodyFits(size))
                        return;
                    m_remaining = size;
                    m_phase = Phase::ChunkData;
                }
                break;
            }
            case Phase::ChunkData:
                if (!takeRemaining())
                    return;
                // Each chunk's data is followed by CRLF before the next size line.
                m_phase = Phase::ChunkEnd;
                break;
            case Phase::ChunkEnd:
                if (m_buffer.size() < 2)
                    return;
                if (!m_buffer.startsWith("\r\n")) {
                    failBadAnswer(QStringLiteral("chunk not terminated"));
                    return;
                }
                m_buffer.remove(0, 2);
                m_phase = Phase::ChunkSize;
                break;
            case Phase::Trailer: {
                // Trailer lines are skipped unread; the empty line (end == 0) ends the answer.
                const qsizetype end = m_buffer.indexOf("\r\n");
                if (end < 0) {
                    if (m_buffer.size() > EngineHttpClient::kMaxHeaderBytes)
                        failBadAnswer(QStringLiteral("trailer too long"));
                    return;
                }
                m_buffer.remove(0, end + 2);
                if (end == 0) {
                    complete(m_keepAlive);
                    return;
                }
                break;
            }
            }
        }
    }

    // Parses the status line and headers once they are all there; answers whether parsing goes on.
    bool parseHead() {
        // The head ends at the first blank line; until it arrives, the buffer may grow only up to
        // kMaxHeaderBytes.
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_buffer.size() > EngineHttpClient::kMaxHeaderBytes)
                failBadAnswer(QStringLiteral("header too long"));
            return false;
        }
        // A complete head longer than kMaxHeaderBytes fails too.
        if (end > EngineHttpClient::kMaxHeaderBytes) {
            failBadAnswer(QStringLiteral("header too long"));
            return false;
        }
        const QByteArrayView head = QByteArrayView(m_buffer).first(end);
        qsizetype lineEnd = head.indexOf("\r\n");
        const QByteArrayView statusLine = lineEnd < 0 ? head : head.first(lineEnd);
        // "HTTP/1.x NNN reason"
        if (statusLine.size() < 12 || !statusLine.startsWith("HTTP/1.") || statusLine[8] != ' ') {
            failBadAnswer(QStringLiteral("bad status line"));
            return false;
        }
        const bool http11 = statusLine[7] == '1';
        bool ok = false;
        // Positions 9 to 11 hold the code and position 12 must be a space or the line's end.
        // Example: "HTTP/1.1 200 OK" gives 200 and reason "OK" from position 13.
        const int status = statusLine.sliced(9, 3).toInt(&ok);
        if (!ok || status < 100 || (statusLine.size() > 12 && statusLine[12] != ' ')) {
            failBadAnswer(QStringLiteral("bad status line"));
            return false;
        }
        qint64 length = -1;
        bool chunked = false;
        // HTTP/1.0 answers default to close and HTTP/1.1 to keep-alive; a Connection header may
        // override either.
        bool close = !http11;
        qsizetype pos = lineEnd < 0 ? head.size() : lineEnd + 2;
        while (pos < head.size()) {
            qsizetype next = head.indexOf("\r\n", pos);
            if (next < 0)
                next = head.size();
            const QByteArrayView line = head.sliced(pos, next - pos);
            pos = next + 2;
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                failBadAnswer(QStringLiteral("bad header line"));
                return false;
            }
            const QByteArrayView name = line.first(colon).trimmed();
            const QByteArray value = line.sliced(colon + 1).trimmed().toByteArray();
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
                const qint64 n = value.toLongLong(&ok);
                // A repeated Content-Length is accepted only with the same value.
                if (!ok || n < 0 || (length >= 0 && n != length)) {
                    failBadAnswer(QStringLiteral("bad Content-Length"));
                    return false;
                }
                length = n;
            } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
                // Only the last listed coding counts, so "gzip, chunked" is read as chunked; the
                // body is not otherwise decoded.
                chunked = value.toLower().trimmed().endsWith("chunked");
            } else if (name.compare("Connection", Qt::CaseInsensitive) == 0) {
                const QByteArray tokens = value.toLower();
                // "close" wins when both tokens appear.
                if (tokens.contains("close"))
                    close = true;
                else if (tokens.contains("keep-alive"))
                    close = false;
            }
        }
        // The head and its blank line leave the buffer whatever the status, so an interim answer's
        // bytes are gone before the loop parses the next head.
        m_buffer.remove(0, end + 4);
        if (status < 200) {
            // An interim answer (100 Continue, ...); the real one follows. Protocol switches are
            // not spoken here.
            if (status == 101) {
                failBadAnswer(QStringLiteral("protocol switch"));
                return false;
            }
            // The phase stays Head, so parse reads the following head from the buffer.
            return true;
        }
        m_status = status;
        m_reason = QString::fromLatin1(statusLine.size() > 13 ? statusLine.sliced(13) : QByteArrayView());
        m_body.clear();
        m_keepAlive = !close;
        // HEAD answers and 204 or 304 have no body, so the exchange completes at once whatever the
        // length headers say.
        if (m_exchange->headRequest || status == 204 || status == 304) {
            complete(m_keepAlive);
            return false;
        }
        // Chunked framing takes precedence over any Content-Length.
        if (chunked) {
            m_phase = Phase::ChunkSize;
        } else if (length >= 0) {
            // A declared length over the limit fails before any body byte is read.
            if (!bodyFits(length))
                return false;
            m_body.reserve(length);
            m_remaining = length;
            m_phase = Phase::Fixed;
        } else {
            // Without a length or chunks the body runs until close, so this connection is not
            // kept.
            m_keepAlive = false;
            m_phase = Phase::UntilClose;
        }
        return true;
    }

    EngineHttpClient* m_owner;
    QByteArray m_host;
    quint16 m_port;
    QTcpSocket* m_socket;
    QTimer* m_watch;
    QList<QHostAddress> m_addresses;
    int m_addressIndex = 0;
    // Moves only forward, so once connected no later error retries the other address.
    bool m_connected = false; // the connection was made (this socket is never connected again)

    std::shared_ptr<EngineExchange> m_exchange;
    bool m_reused = false;   // served an exchange before this one
    bool m_sent = false;     // the request is written: the receive time-out applies
    bool m_answered = false; // answer bytes arrived
    qint64 m_lastDataMs = 0;
    QByteArray m_buffer;
    Phase m_phase = Phase::Head;
    qint64 m_remaining = 0;
    int m_status = 0;
    QString m_reason;
    QByteArray m_body;
    bool m_keepAlive = false;
};

// One engine client per HttpClient, found as its direct child and created on first use; being a
// QObject child, it is deleted with that HttpClient.
EngineHttpClient& EngineHttpClient::of(HttpClient& client) {
    if (auto* existing = client.findChild<EngineHttpClient*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new EngineHttpClient(client);
}

bool EngineHttpClient::serves(const QUrl& url) {
    return url.scheme() == QLatin1String("http") && url.host() == QLatin1String("localhost") &&
           url.port() > 0;
}

EngineHttpClient::EngineHttpClient(HttpClient& config) : QObject(&config), m_config(&config) {}

// Each open connection fails its exchange, if any, as Cancelled and stops signalling; the
// connections themselves go with this QObject's children.
EngineHttpClient::~EngineHttpClient() {
    for (EngineConnection* c : m_busy)
        c->cancel();
    for (EngineConnection* c : m_idle)
        c->cancel();
}

int EngineHttpClient::openConnections() const {
    return int(m_busy.size() + m_idle.size());
}

// The number of connections whose deadline timer is active.
int EngineHttpClient::runningWatchers() const {
    int n = 0;
    for (EngineConnection* c : m_busy)
        n += c->watching() ? 1 : 0;
    for (EngineConnection* c : m_idle)
        n += c->watching() ? 1 : 0;
    return n;
}

// fresh forces a new connection (the stale retry); otherwise the idle list is searched from its
// end, where release appends, for an open connection to the same host and port.
void EngineHttpClient::start(const std::shared_ptr<EngineExchange>& exchange, bool fresh) {
    EngineConnection* connection = nullptr;
    if (!fresh) {
        // The most recently used connection first; connections closed while idle are dropped.
        for (std::size_t n = m_idle.size(); n-- > 0 && !connection;) {
            EngineConnection* c = m_idle[n];
            // Unusable connections met before the match are freed; those past it are left for a
            // later search.
            if (!c->reusable()) {
                m_idle.erase(m_idle.begin() + std::ptrdiff_t(n));
                c->cancel();
                c->deleteLater();
            } else if (c->matches(exchange->host, exchange->port)) {
                m_idle.erase(m_idle.begin() + std::ptrdiff_t(n));
                connection = c;
            }
        }
    }
    if (!connection)
        connection = new EngineConnection(this, exchange->host, exchange->port);
    // The connection joins m_busy before begin, because begin's handlers may already call release
    // or discard, which remove it from there.
    m_busy.push_back(connection);
    connection->begin(exchange);
}

// Back to idle unless kMaxIdleConnections are already idle; the surplus connection is closed.
void EngineHttpClient::release(EngineConnection* connection) {
    std::erase(m_busy, connection);
    if (int(m_idle.size()) >= kMaxIdleConnections) {
        connection->cancel();
        connection->deleteLater();
        return;
    }
    m_idle.push_back(connection);
}

// Removed from both lists; deleteLater because discard is mostly called from inside the
// connection's own handlers.
void EngineHttpClient::discard(EngineConnection* connection) {
    std::erase(m_busy, connection);
    std::erase(m_idle, connection);
    connection->cancel();
    connection->deleteLater();
}

QCoro::Task<HttpResponse> EngineHttpClient::send(HttpRequest request) {
    // Every other address goes to the configured client, with its own interceptors and limits.
    if (!serves(request.url))
        co_return co_await m_config->send(std::move(request));
    // Copies for after the await: the client may be gone by then.
    const Interceptors interceptors = m_config->interceptors();
    for (const auto& i : interceptors)
        i->onRequest(request);
    // Checked again after onRequest, since the interceptors may have changed the request.
    if (!request.url.isValid() || !serves(request.url))
        raise(interceptors, request,
              HttpError(HttpError::Kind::InvalidRequest, QStringLiteral("Invalid request address"),
                        request.url));
    // Names must be non-empty and without ':' and, like values, free of CR, LF and NUL, so each
    // header stays one line of the request bytes.
    for (const auto& h : request.headers) {
        if (!headerSafe(h.first) || !headerSafe(h.second) || h.first.isEmpty() || h.first.contains(':'))
            raise(interceptors, request,
                  HttpError(HttpError::Kind::InvalidRequest, QStringLiteral("Invalid request header"),
                            request.url));
    }
    // A space would split the request line.
    if (!headerSafe(request.method) || request.method.contains(' '))
        raise(interceptors, request,
              HttpError(HttpError::Kind::InvalidRequest, QStringLiteral("Invalid request method"),
                        request.url));

    auto exchange = std::make_shared<EngineExchange>();
    exchange->url = request.url;
    exchange->host = request.url.host().toLatin1();
    // serves has already ensured a positive port.
    exchange->port = quint16(request.url.port());
    exchange->bytes = requestBytes(request, exchange->host, exchange->port);
    exchange->headRequest = request.method == "HEAD";
    exchange->connectTimeoutMs = m_config->connectTimeoutMs();
    exchange->receiveTimeoutMs = m_config->receiveTimeoutMs();
    // With 15 s time-outs: 15 + 2 × 15 = 45 s.
    exchange->deadlineMs = exchange->connectTimeoutMs + 2 * exchange->receiveTimeoutMs;
    exchange->maxBodyBytes = m_maxBodyBytes;
    exchange->startMs = Platform::clock().nowMs();
    // start may reuse or open a connection; the exchange resumes this coroutine once complete or
    // failed.
    start(exchange, false);
    ExchangeAwait answered{exchange}; // a named awaitable: g++ 12 mis-builds temporaries in co_await
    co_await answered;

    // Transport errors come first, then a status outside 200-299, then the JSON decoding;
    // onResponse runs only when all three pass.
    if (exchange->error)
        raise(interceptors, request, *exchange->error);
    HttpResponse response;
    response.status = exchange->status;
    response.body = std::move(exchange->body);
    if (auto e = HttpAnswer::statusError(request.url, response.status, exchange->reason, response.body))
        raise(interceptors, request, *e);
    if (auto e = HttpAnswer::decodeJson(request, response))
        raise(interceptors, request, *e);
    for (const auto& i : interceptors)
        i->onResponse(request, response);
    co_return response;
}

QCoro::Task<QJsonObject> EngineHttpClient::sendForObject(HttpRequest request) {
    // A copy kept for the shape error, as the request itself is moved into send.
    const HttpRequest sent = request;
    const Interceptors interceptors = m_config->interceptors();
    const HttpResponse response = co_await send(std::move(request));
    // Any JSON other than an object, arrays included, is a shape error raised through the
    // interceptors.
    if (!response.json.isObject())
        raise(interceptors, sent, HttpAnswer::shapeError(sent, response, "object"));
    co_return response.json.toObject();
}
