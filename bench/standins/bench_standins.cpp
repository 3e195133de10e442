// Figures of the local network's center: requests per second and median latency of a signed
// "/chain/update", and the time to serve a network map of 10,000 devices. The center runs on its
// own thread behind its HTTP server with a data folder, as plovera_localnet runs it; the client
// is a keep-alive connection from this thread.
//
// Then the WalletConnect relay stand-in (the program plovera_relay) and, side by side on the same
// load, the node "ws" relay of the WalletConnect tests when it and node are present: 2,000
// connected clients, then a publish flood; messages per second, delivery latency (p50, p99) and
// the relay process's resident memory idle, with the clients and after the flood.
#include "center_server.h"
#include "relay_peer.h"
#include "standin_http.h"

#include "app/core/keys/encoding.h"
#include "app/core/keys/wallet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

// One request on a kept-alive connection; answers the body.
QByteArray roundTrip(QTcpSocket& s, const QByteArray& method, const QByteArray& path,
                     const QByteArray& body) {
    // Content-Length is always sent, 0 for a GET, so the server knows where each request on the
    // kept-alive connection ends.
    s.write(method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
            QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray buf;
    qsizetype headerEnd = -1;
    qsizetype length = 0;
    while (true) {
        // No data for 10 s gives an empty body; the update loop then counts a refusal and the map
        // loop a size of 0.
        if (!s.waitForReadyRead(10000))
            return {};
        buf += s.readAll();
        // The header end is looked for only until found. The length comes from the first
        // "Content-Length: " in the buffer: for "Content-Length: 27\r\n" the number starts 16
        // bytes after the match and runs to the line end, giving 27.
        if (headerEnd < 0 && (headerEnd = buf.indexOf("\r\n\r\n")) >= 0) {
            const qsizetype at = buf.indexOf("Content-Length: ");
            length = buf.mid(at + 16, buf.indexOf("\r\n", at) - at - 16).toLongLong();
        }
        // The answer is complete once the buffer holds the header, the four bytes of the blank
        // line and the whole body; only the body is returned.
        if (headerEnd >= 0 && buf.size() >= headerEnd + 4 + length)
            return buf.mid(headerEnd + 4, length);
    }
}

// An empty list gives 0; for an even count the upper of the two middle values is taken.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Base64 of `bytes` copies of one letter picked by i modulo 26, so fields have a sealed field's
// size without encryption: i = 27 gives 40 'b' bytes, 56 characters of text.
QString sealedLike(int i, int bytes) {
    return Encoding::toBase64(QByteArray(bytes, char('a' + i % 26)));
}

// The center and its HTTP server are created, used and destroyed on their own thread through a
// context object moved there. Each BlockingQueuedConnection call makes this thread wait until the
// lambda has run, which is why the lambdas can capture locals by reference and why port is set
// before the socket below connects.
void centerFigures() {
    QTemporaryDir dir;
    QThread thread;
    thread.start();
    QObject context;
    context.moveToThread(&thread);
    std::unique_ptr<CenterServer> center;
    std::unique_ptr<StandinHttpServer> http;
    quint16 port = 0;
    // Three wallets from fixed private keys: user signs the updates, big owns the network map, and
    // device is the second key of the map's path.
    const Wallet user = Wallet::fromPrivateKey(SecureBytes::fromByteArray(QByteArray(32, 0x42)));
    const Wallet big = Wallet::fromPrivateKey(SecureBytes::fromByteArray(QByteArray(32, 0x43)));
    const Wallet device = Wallet::fromPrivateKey(SecureBytes::fromByteArray(QByteArray(32, 0x44)));
    QMetaObject::invokeMethod(
        &context,
        [&] {
            center = std::make_unique<CenterServer>(CenterServer::Settings{dir.filePath("center"), {}, {}});
            QString error;
            center->load(&error);
            CenterServer* c = center.get();
            http = std::make_unique<StandinHttpServer>([c](const StandinRequest& r) { return c->handle(r); });
            // Port 0 lets the system pick a free port, read back on the next line.
            http->listen(QHostAddress::LocalHost, 0);
            port = http->port();
            // 10,000 devices with sealed names and addresses of the client's sizes.
            QJsonArray devices;
            for (int i = 0; i < 10000; ++i)
                devices.append(QJsonObject{{"name", sealedLike(i, 40)},
                                           {"ipaddress", sealedLike(i, 41)},
                                           {"platform", "linux"},
                                           {"pubkey", QString::number(i).rightJustified(66, '0')},
                                           {"lifetime", 0},
                                           {"tags", ""},
                                           {"network_name", ""},
                                           {"active", 0},
                                           {"state", 0},
                                           {"exit_node", 0},
                                           {"exit_ip", ""},
                                           {"disabled", false},
                                           {"subnet_routes", QJsonArray()},
                                           {"created", 1767225600 + i}});
            // The map is stored under big's public key, the key the map path names first.
            c->putDevices(big.publicKeyHex(), devices);
        },
        Qt::BlockingQueuedConnection);

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.waitForConnected(3000);

    // Signed updates, signed before the clock starts (the client's signing is measured elsewhere).
    const int updates = 2000;
    // Every body is built before the clock starts. Each message sets vrek_config_net and one of
    // eight vrek_device_ keys, chosen by i % 8; the body carries the user key, the message in
    // base64 and the signature over the raw message bytes.
    std::vector<QByteArray> bodies;
    for (int i = 0; i < updates; ++i) {
        const QByteArray message =
            QJsonDocument(
                QJsonObject{{"values", QJsonArray{QJsonArray{"vrek_config_net", sealedLike(i, 60)},
                                                  QJsonArray{"vrek_device_" + QString::number(i % 8),
                                                             sealedLike(i, 120)}}}})
                .toJson(QJsonDocument::Compact);
        bodies.push_back(QJsonDocument(QJsonObject{{"userkey", user.publicKeyHex()},
                                                   {"payload", Encoding::toBase64(message)},
                                                   {"sign", Encoding::toBase64(user.sign(message))}})
                             .toJson(QJsonDocument::Compact));
    }
    std::vector<double> latencies;
    QElapsedTimer total;
    total.start();
    int refused = 0;
    for (const QByteArray& body : bodies) {
        QElapsedTimer one;
        one.start();
        // Latency in microseconds per round trip. An answer without the text "code":200, including
        // the empty one of a timeout, counts as refused.
        const QByteArray answer = roundTrip(socket, "POST", "/vrek/chain/update", body);
        latencies.push_back(double(one.nsecsElapsed()) / 1000.0);
        refused += answer.contains("\"code\":200") ? 0 : 1;
    }
    // The rate covers the whole loop: 2,000 updates in 0.5 s print as 4,000 requests/s.
    const double seconds = double(total.nsecsElapsed()) / 1e9;
    std::printf("signed center update (with its state file): %.0f requests/s, median %.0f us (%d requests, "
                "%d refused)\n",
                updates / seconds, median(latencies), updates, refused);

    const QByteArray mapPath =
        "/vrek/netmap/" + big.publicKeyHex().toLatin1() + '/' + device.publicKeyHex().toLatin1();
    std::vector<double> mapTimes;
    qsizetype size = 0;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer one;
        one.start();
        size = roundTrip(socket, "GET", mapPath, {}).size();
        mapTimes.push_back(double(one.nsecsElapsed()) / 1e6);
    }
    // The first request is shown apart because it builds the answer; the median is of the other
    // 19, in milliseconds, and size is the last answer's body.
    const double first = mapTimes.front();
    mapTimes.erase(mapTimes.begin());
    std::printf(
        "network map of 10,000 devices over HTTP: first request %.1f ms (builds the answer), then median "
        "%.1f ms (%lld bytes)\n",
        first, median(mapTimes), static_cast<long long>(size));

    // The HTTP server goes first because its handler holds a raw pointer to the center, so no
    // request can reach a destroyed center.
    QMetaObject::invokeMethod(
        &context,
        [&] {
            http.reset();
            center.reset();
        },
        Qt::BlockingQueuedConnection);
    // The thread is stopped and joined before the QThread object is destroyed at the end of the
    // function.
    thread.quit();
    thread.wait();
}

// ---- the relays ----

constexpr int kClients = 2000;
// With 2,000 clients, 1,000 publish per round, so 10 rounds send up to 10,000 messages.
constexpr int kRounds = 10; // each round: every publishing client (half of them) publishes once

// The index is p times the count, truncated and clamped to the last element: of 10,000 values, p
// 0.5 takes index 5,000 and p 0.99 index 9,900.
double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// The CPU time a process has used, user and system, in seconds.
double cpuSeconds(qint64 pid) {
    // An unreadable file gives 0, as does a missing field.
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // The counts are clock ticks: 250 user and 50 system ticks at 100 ticks per second give 3 s.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// The resident memory of a process in MiB (0 when it cannot be read).
double rssMiB(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// One connected client of the load: subscribes, publishes messages stamped with their send time,
// acknowledges what it gets and notes each delivery's latency.
class LoadClient : public QObject {
public:
    // Each client signs in with a fresh Ed25519 key; the URL's path becomes "/" and its query is
    // replaced by the connect query. The socket opens asynchronously, so connected() turns true
    // only later.
    LoadClient(const QString& url, const QElapsedTimer& clock, std::vector<double>& latencies)
        : m_clock(clock), m_latencies(latencies) {
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, this, &LoadClient::onText);
        const SecureBytes key = WcCrypto::generateEd25519().privateKey;
        QUrl u(url);
        u.setPath(QStringLiteral("/"));
        u.setQuery(
            RelayPeer::connectQuery(RelayPeer::token(key, RelayPeer::standardClaims(key, url)), "bench"));
        m_socket.open(u);
    }
    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    // Connected, or refused: no longer on the way.
    bool arrived() const { return connected() || m_socket.state() == QAbstractSocket::UnconnectedState; }
    // Ids count up from 10^18 + 1 and are sent as text. m_pending goes up here and down in onText
    // when a result or error comes back, so 0 means every request has been answered.
    void request(const QString& method, const QJsonObject& params) {
        ++m_pending;
        const QJsonObject o{{QStringLiteral("id"), QString::number(1000000000000000000LL + ++m_nextId)},
                            {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                            {QStringLiteral("method"), method},
                            {QStringLiteral("params"), params}};
        m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    }
    // The message starts with the shared clock's nanoseconds and a colon, which onText subtracts
    // from its own reading. This works only because every client of a run shares one QElapsedTimer
    // in this process.
    void publish(const QString& topic) {
        // About the size of a WalletConnect request envelope.
        const QString message =
            QString::number(m_clock.nsecsElapsed()) + QLatin1Char(':') + QString(320, 'A');
        request(QStringLiteral("irn_publish"), QJsonObject{{QStringLiteral("topic"), topic},
                                                           {QStringLiteral("message"), message},
                                                           {QStringLiteral("ttl"), 300},
                                                           {QStringLiteral("tag"), 1108}});
    }
    int pending() const { return m_pending; }
    int refused() const { return m_refused; }

private:
    // Text that is not a JSON object gives an empty object and changes nothing.
    void onText(const QString& text) {
        const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
        // A delivery notes its latency and acknowledges with the same id and result true. It
        // returns before the pending count, so deliveries never settle a request of this client.
        if (o.value(QStringLiteral("method")).toString() == QLatin1String("irn_subscription")) {
            const QString message = o.value(QStringLiteral("params"))
                                        .toObject()
                                        .value(QStringLiteral("data"))
                                        .toObject()
                                        .value(QStringLiteral("message"))
                                        .toString();
            const qint64 sent = message.section(QLatin1Char(':'), 0, 0).toLongLong();
            m_latencies.push_back(double(m_clock.nsecsElapsed() - sent) / 1e6);
            const QJsonObject ack{{QStringLiteral("id"), o.value(QStringLiteral("id"))},
                                  {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                  {QStringLiteral("result"), true}};
            m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(ack).toJson(QJsonDocument::Compact)));
            return;
        }
        if (o.contains(QStringLiteral("error")))
            ++m_refused;
        // A result or an error each ends one request; an error also counts as refused.
        if (o.contains(QStringLiteral("result")) || o.contains(QStringLiteral("error")))
            --m_pending;
    }

    QWebSocket m_socket;
    // Both references point into relayFigures, which destroys its clients before these go out of
    // scope.
    const QElapsedTimer& m_clock;
    std::vector<double>& m_latencies;
    qint64 m_nextId = 0;
    int m_pending = 0;
    int m_refused = 0;
};

// A relay program started for the benchmark: its address once it says it listens.
struct RelayProgram {
    // Held by pointer and killed in the destructor when still running, waiting up to 5 s for it to
    // end.
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QString url;
    QString why; // why it did not start

    ~RelayProgram() {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    // The process gets 10 s to start. Standard output is then read in 200 ms slices for up to 20 s
    // while it runs, and the pattern is matched against all output so far, so a line split across
    // reads still matches. An exit or the 20 s limit leaves standard error in why.
    bool start(const QString& program, const QStringList& args, const QString& dir,
               const QRegularExpression& ready,
               const std::function<QString(const QRegularExpressionMatch&)>& urlOf) {
        process->setWorkingDirectory(dir);
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->start(program, args);
        if (!process->waitForStarted(10000)) {
            why = QStringLiteral("cannot start ") + program;
            return false;
        }
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000 && process->state() == QProcess::Running) {
            process->waitForReadyRead(200);
            out += process->readAllStandardOutput();
            const QRegularExpressionMatch m = ready.match(QString::fromUtf8(out));
            if (m.hasMatch()) {
                url = urlOf(m);
                return true;
            }
        }
        why = QStringLiteral("it did not say it listens: ") +
              QString::fromUtf8(process->readAllStandardError()).trimmed();
        return false;
    }
};

void relayFigures(const char* name, RelayProgram& relay) {
    const qint64 pid = relay.process->processId();
    QElapsedTimer clock;
    clock.start();
    std::vector<double> latencies;
    latencies.reserve(size_t(kClients / 2 * kRounds));
    // Memory before any client connects.
    const double idle = rssMiB(pid);

    // 2,000 clients connect in waves of 200, then each subscribes its pair's topic.
    std::vector<std::unique_ptr<LoadClient>> clients;
    QElapsedTimer connecting;
    connecting.start();
    // After every 200 clients, it waits up to 30 s until all so far are connected. A refused
    // client never connects, so its wave waits out the full timeout.
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<LoadClient>(relay.url, clock, latencies));
        if ((i + 1) % 200 == 0)
            RelayPeer::waitUntil(
                [&] {
                    return std::all_of(clients.begin(), clients.end(),
                                       [](const auto& c) { return c->connected(); });
                },
                30000);
    }
    const int connected =
        int(std::count_if(clients.begin(), clients.end(), [](const auto& c) { return c->connected(); }));
    auto topic = [](int pair) { return WcCrypto::topicOf(QByteArray::number(pair)); };
    // Clients 2k and 2k + 1 share the topic of pair k, so clients 6 and 7 subscribe to topic(3).
    for (int i = 0; i < kClients; ++i)
        clients[size_t(i)]->request(QStringLiteral("irn_subscribe"),
                                    QJsonObject{{QStringLiteral("topic"), topic(i / 2)}});
    const auto settled = [&] {
        return std::all_of(clients.begin(), clients.end(), [](const auto& c) { return c->pending() == 0; });
    };
    // Up to 60 s for every subscription to be answered before memory is read with the clients.
    RelayPeer::waitUntil(settled, 60000);
    const double connectSeconds = double(connecting.nsecsElapsed()) / 1e9;
    const double withClients = rssMiB(pid);

    // The flood: every even client publishes on its pair's topic, round after round; the odd one
    // receives. A round starts when the one before has been delivered (or after 30 s).
    QElapsedTimer flood;
    flood.start();
    // Both processes' CPU time is read before the flood and subtracted after it.
    const double relayCpuBefore = cpuSeconds(pid);
    const double ownCpuBefore = cpuSeconds(QCoreApplication::applicationPid());
    int sent = 0;
    for (int round = 0; round < kRounds; ++round) {
        const size_t before = latencies.size();
        size_t expected = 0;
        // Only connected even clients publish. expected counts those whose odd partner is
        // connected: 1,000 publishers with 998 connected partners make the round wait for 998 new
        // latencies.
        for (int i = 0; i < kClients; i += 2) {
            if (!clients[size_t(i)]->connected())
                continue;
            clients[size_t(i)]->publish(topic(i / 2));
            ++sent;
            expected += clients[size_t(i) + 1]->connected() ? 1 : 0;
        }
        RelayPeer::waitUntil([&] { return latencies.size() >= before + expected; }, 30000);
    }
    // Up to 10 s for the last round's publishes to be answered, so refusals are counted.
    RelayPeer::waitUntil(settled, 10000);
    const double seconds = double(flood.nsecsElapsed()) / 1e9;
    const double relayCpu = cpuSeconds(pid) - relayCpuBefore;
    const double ownCpu = cpuSeconds(QCoreApplication::applicationPid()) - ownCpuBefore;
    int refused = 0;
    for (const auto& c : clients)
        refused += c->refused();
    const double afterFlood = rssMiB(pid);
    clients.clear();
    // Because the predicate is never true, this is a plain 1 s wait.
    RelayPeer::waitUntil([] { return false; }, 1000); // the relay sees its clients go
    const double afterClose = rssMiB(pid);

    std::printf("%s\n", name);
    std::printf("  %d of %d clients connected and subscribed in %.1f s\n", connected, kClients,
                connectSeconds);
    std::printf("  flood: %d published, %zu delivered, %d refused in %.2f s: %.0f messages/s\n", sent,
                latencies.size(), refused, seconds, double(latencies.size()) / seconds);
    std::printf("  delivery latency: p50 %.2f ms, p99 %.2f ms\n", percentile(latencies, 0.5),
                percentile(latencies, 0.99));
    std::printf("  CPU time in the flood: relay %.2f s, the clients (this process) %.2f s\n", relayCpu,
                ownCpu);
    std::printf("  resident memory: idle %.1f MiB, with the clients %.1f MiB, after the flood %.1f MiB, "
                "clients gone %.1f MiB\n",
                idle, withClients, afterFlood, afterClose);
}

void relayComparison() {
    std::printf("\nWalletConnect relays: %d clients, then %d messages in %d rounds\n", kClients,
                kClients / 2 * kRounds, kRounds);
    {
        // Scoped so that its destructor kills this relay before the node relay starts.
        RelayProgram ours;
        if (ours.start(QStringLiteral(RELAY_PATH), {QStringLiteral("--port"), QStringLiteral("0")}, QString(),
                       QRegularExpression(QStringLiteral("listening on (ws://\\S+)")),
                       [](const QRegularExpressionMatch& m) { return m.captured(1); }))
            relayFigures("relay stand-in (plovera_relay)", ours);
        else
            std::printf("relay stand-in (plovera_relay): not measured, %s\n", qPrintable(ours.why));
    }
    const QString dir = QStringLiteral(PLOVERA_WC_PEERS_DIR);
    const QString script = dir + QStringLiteral("/ws_relay.mjs");
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    // Without node or the script, the second relay is reported as not measured and skipped.
    if (node.isEmpty() || !QFile::exists(script)) {
        std::printf("node ws relay: not measured, %s\n",
                    node.isEmpty() ? "node is not installed"
                                   : qPrintable(script + QStringLiteral(" is not there")));
        return;
    }
    RelayProgram theirs;
    if (theirs.start(node, {QStringLiteral("ws_relay.mjs"), QStringLiteral("--port"), QStringLiteral("0")},
                     dir, QRegularExpression(QStringLiteral("LISTENING (\\d+)")),
                     [](const QRegularExpressionMatch& m) {
                         return QStringLiteral("ws://127.0.0.1:") + m.captured(1);
                     }))
        relayFigures("node ws relay (tests/wc/js/ws_relay.mjs)", theirs);
    else
        std::printf("node ws relay: not measured, %s\n", qPrintable(theirs.why));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The center's figures come first and the relays' after; the exit code is 0 whatever they
    // printed.
    centerFigures();
    relayComparison();
    return 0;
}
