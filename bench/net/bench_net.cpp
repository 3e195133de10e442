// Engine request latency against one local HTTP server on 127.0.0.1 (its own thread, like the
// engine in its own process), all in one run:
//  - the loopback floor: a bare blocking socket sending the same request bytes on one kept-alive
//    connection and reading the answer by its Content-Length;
//  - `ApiService::getHosts` as the program sends it (interceptors, engine client, envelope);
//  - the same request through the general HTTP client (QNetworkAccessManager), for reference;
// then batches of overlapping engine requests; then the engine liveness probe on a host with a few
// thousand sockets: its time next to the request alone, and the longest the user-interface thread
// was held during the probes. (The cost of the peer check of a new connection: bench_peer_check.)
#include "app/base/platform/platform.h"
#include "app/base/stores/storage_utils.h"
#include "app/data/net/api_service.h"
#include "app/data/net/dio_client.h"
#include "app/data/net/http_utils.h"
#include "app/data/net/interceptors.h"
#include "server_thread.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const QByteArray kHostsAnswer =
    R"({"code":200,"msg":"ok","data":[{"name":"pc","ip":"100.64.0.2","host":"pc.plovera."}]})";

struct Figures {
    double medianUs = 0;
    double p95Us = 0;
    double perSecond = 0;
};

Figures figures(std::vector<double> us, double seconds) {
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[us.size() * 95 / 100], double(us.size()) / seconds};
}

// The same request bytes as the engine client writes, on one blocking kept-alive connection.
Figures bareSocket(quint16 port, const QByteArray& request, int warmup, int count) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    std::vector<double> us;
    QByteArray buffer;
    char chunk[65536];
    QElapsedTimer total;
    for (int n = 0; n < warmup + count; ++n) {
        if (n == warmup)
            total.start();
        QElapsedTimer t;
        t.start();
        if (::send(fd, request.constData(), size_t(request.size()), 0) != request.size()) {
            std::perror("send");
            std::exit(1);
        }
        buffer.clear();
        qsizetype need = -1;
        while (need < 0 || buffer.size() < need) {
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0) {
                std::perror("recv");
                std::exit(1);
            }
            buffer.append(chunk, got);
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (need < 0 && end >= 0) {
                const qsizetype at = buffer.indexOf("Content-Length: ");
                need = end + 4 + buffer.mid(at + 16, buffer.indexOf("\r\n", at) - at - 16).toLongLong();
            }
        }
        if (n >= warmup)
            us.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    ::close(fd);
    return figures(us, double(total.nsecsElapsed()) / 1e9);
}

QCoro::Task<void> sequential(std::function<QCoro::Task<void>()> request, int count, std::vector<double>* us) {
    for (int i = 0; i < count; ++i) {
        QElapsedTimer t;
        t.start();
        co_await request();
        us->push_back(double(t.nsecsElapsed()) / 1000.0);
    }
}

Figures measure(const std::function<QCoro::Task<void>()>& request, int warmup, int count) {
    std::vector<double> us;
    QCoro::waitFor(sequential(request, warmup, &us));
    us.clear();
    QElapsedTimer total;
    total.start();
    QCoro::waitFor(sequential(request, count, &us));
    return figures(us, double(total.nsecsElapsed()) / 1e9);
}

QCoro::Task<void> overlapping(ApiService& api, int count, int width) {
    for (int done = 0; done < count; done += width) {
        std::vector<QCoro::Task<BaseReponseData<>>> batch;
        for (int i = 0; i < width; ++i)
            batch.push_back(api.getHosts());
        for (auto& t : batch)
            co_await t;
    }
}

// Loopback sockets that fill the system's socket tables as a busy host's would: listeners and
// connected pairs, `count` table rows in all.
std::vector<int> fillSocketTables(int count) {
    std::vector<int> fds;
    while (int(fds.size()) < count) {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener, 4) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            break;
        fds.push_back(listener);
        const int client = ::socket(AF_INET, SOCK_STREAM, 0);
        if (client < 0 || ::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            break;
        fds.push_back(client);
        const int accepted = ::accept(listener, nullptr, nullptr);
        if (accepted < 0)
            break;
        fds.push_back(accepted);
    }
    return fds;
}

QCoro::Task<void> probes(int count, std::vector<double>* us) {
    for (int i = 0; i < count; ++i) {
        QElapsedTimer t;
        t.start();
        const bool active = co_await EngineProbe::isPortActive();
        if (!active)
            std::exit(3);
        us->push_back(double(t.nsecsElapsed()) / 1000.0);
    }
}

// The probe as the polling and connect flows call it, with the user-interface thread's longest
// stall measured by a zero-interval timer beside it.
void benchProbe(ApiService& api) {
    const std::vector<int> fds = fillSocketTables(3000);
    const Figures request = measure(
        [&]() -> QCoro::Task<void> {
            const BaseReponseData<> reply = co_await api.getHosts();
            if (reply.code != 200)
                std::exit(2);
        },
        50, 500);

    QElapsedTimer sinceTick;
    double longestStallUs = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestStallUs = std::max(longestStallUs, double(sinceTick.nsecsElapsed()) / 1000.0);
        sinceTick.restart();
    });
    std::vector<double> probeUs;
    sinceTick.start();
    ticker.start();
    QCoro::waitFor(probes(500, &probeUs));
    ticker.stop();
    const Figures probe = figures(probeUs, 1);
    std::printf("engine probe, %zu sockets in the tables\n", fds.size());
    std::printf("%-44s median %7.1f us\n", "  peer: getHosts alone", request.medianUs);
    std::printf("%-44s median %7.1f us  %5.2fx the request alone\n", "  probe", probe.medianUs,
                probe.medianUs / request.medianUs);
    std::printf("%-44s %7.1f us\n", "  longest user-interface stall in probes", longestStallUs);
    for (int fd : fds)
        ::close(fd);
}

void print(const char* name, const Figures& f, const Figures& floor) {
    std::printf("%-44s median %7.1f us  p95 %7.1f us  %8.0f requests/s  %5.2fx the floor\n", name, f.medianUs,
                f.p95Us, f.perSecond, f.medianUs / floor.medianUs);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ServerThread serverThread;
    const quint16 port = serverThread.start(kHostsAnswer);
    if (port == 0)
        return 1;
    StorageUtils::saveLocalHttpPort(port);
    const QString key = StorageUtils::getUUID();
    const QByteArray language = RequestInterceptor::languageCode().toUtf8();
    ApiService api(HttpUtils::getWgBaseUrl());
    HttpClient& general = DioClient::second().client();

    const int warmup = 500;
    const int count = 5000;
    const QByteArray bare = "GET /config/hosts HTTP/1.1\r\nHost: localhost:" + QByteArray::number(port) +
                            "\r\nContent-Type: application/json\r\nAuthorization: " + key.toUtf8() +
                            "\r\nLanguage: " + language + "\r\n\r\n";
    const Figures floor = bareSocket(port, bare, warmup, count);
    const Figures engine = measure(
        [&]() -> QCoro::Task<void> {
            const BaseReponseData<> reply = co_await api.getHosts();
            if (reply.code != 200)
                std::exit(2);
        },
        warmup, count);
    const Figures viaGeneral = measure(
        [&]() -> QCoro::Task<void> {
            HttpRequest request;
            // The loopback address by number: "localhost" would go over the engine client.
            request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/config/hosts").arg(port));
            const QJsonObject json = co_await general.sendForObject(std::move(request));
            if (json.value(QLatin1String("code")).toInt() != 200)
                std::exit(2);
        },
        warmup, count / 2);

    std::printf("GET /config/hosts, sequential, %d requests each (server in its own thread)\n", count);
    print("loopback floor (bare blocking socket)", floor, floor);
    print("engine request (ApiService::getHosts)", engine, floor);
    print("reference: general client (QNetworkAccessManager)", viaGeneral, floor);

    for (int width : {4, 16}) {
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(overlapping(api, count, width));
        std::printf("getHosts %2d in flight: %d requests, %.0f requests/s\n", width, count,
                    count / (double(t.nsecsElapsed()) / 1e9));
    }
    benchProbe(api);
    return 0;
}
