#pragma once

#include "app/data/net/http_client.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QUrl>

#include <memory>
#include <vector>

class EngineConnection;
struct EngineExchange;

// The local engine's API over kept-alive HTTP/1.1 connections, on the calling (user-interface)
// thread with no thread hop. It belongs to one `HttpClient` and answers exactly like it: the same
// interceptors in the same order, the same connect and receive time-outs on `Platform::clock()`, the
// same error kinds and texts, the same JSON rules. On top of that every request is bounded:
//  - an answer body larger than `maxBodyBytes()` fails (bad body) as soon as its size is known;
//  - an answer cut short (the connection closes or breaks before its Content-Length or its last
//    chunk) fails (network, "cut short"), never succeeds with what arrived;
//  - the whole exchange ends after the connect time-out plus twice the receive time-out at the
//    latest, however slowly the answer trickles in (receive time-out, "did not complete");
//  - the time-out watcher runs only while its request runs;
//  - nothing is written to a new connection before `Platform::socketPeerCheck()` has found its
//    peer to be this user's program; any other peer fails the request (untrusted peer) unsent.
// Overlapping requests each get their own connection; finished connections are kept for the next
// request (a few per client), and one that the engine closed while idle is replaced at once.
class EngineHttpClient : public QObject {
    Q_OBJECT
public:
    // Engine answers are small JSON envelopes; a device list of ten thousand devices is a few MB.
    static constexpr qint64 kDefaultMaxBodyBytes = 16 * 1024 * 1024;
    static constexpr qint64 kMaxHeaderBytes = 64 * 1024;
    static constexpr int kMaxIdleConnections = 6;

    // The engine client of `client`, created on first use; it lives as long as `client`.
    static EngineHttpClient& of(HttpClient& client);
    // Whether `url` is the engine's kind of address: "http" to host "localhost" with a port.
    static bool serves(const QUrl& url);

    explicit EngineHttpClient(HttpClient& config);
    ~EngineHttpClient() override;

    // As `HttpClient::send`; an address that `serves` refuses goes to the general client.
    QCoro::Task<HttpResponse> send(HttpRequest request);
    // As `HttpClient::sendForObject`.
    QCoro::Task<QJsonObject> sendForObject(HttpRequest request);

    qint64 maxBodyBytes() const { return m_maxBodyBytes; }
    void setMaxBodyBytes(qint64 bytes) { m_maxBodyBytes = bytes; }

    // Connections open now (busy and idle), and time-out watchers running now.
    int openConnections() const;
    int runningWatchers() const;

private:
    friend class EngineConnection;
    void start(const std::shared_ptr<EngineExchange>& exchange, bool fresh);
    // A connection that finished its exchange and may serve the next one.
    void release(EngineConnection* connection);
    // A connection that must not be used again.
    void discard(EngineConnection* connection);

    HttpClient* m_config; // the parent
    qint64 m_maxBodyBytes = kDefaultMaxBodyBytes;
    std::vector<EngineConnection*> m_idle;
    std::vector<EngineConnection*> m_busy;
};
