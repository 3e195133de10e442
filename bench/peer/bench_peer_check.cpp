// The cost of the peer check that every new engine connection makes before it writes, on hosts
// with more and more TCP sockets: the netlink lookup of an accepted peer (one request), of a peer
// still in its listener's backlog (two requests), and for reference one read of /proc/net/tcp and
// tcp6, which grows with the number of sockets.
#include "app/base/platform/socket_peer.h"

#include <QByteArray>
#include <QFile>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

struct Figures {
    double medianUs = 0;
    double p95Us = 0;
};

Figures timed(int count, const std::function<void()>& run) {
    std::vector<double> us;
    us.reserve(count);
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[us.size() * 95 / 100]};
}

// A loopback listener and a client connected to it; the connection is accepted when asked.
struct Pair {
    int listener = -1;
    int client = -1;
    int accepted = -1;

    bool open(bool accept) {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener, 4) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return false;
        client = ::socket(AF_INET, SOCK_STREAM, 0);
        if (client < 0 || ::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            return false;
        if (accept)
            accepted = ::accept(listener, nullptr, nullptr);
        return !accept || accepted >= 0;
    }
    void close() {
        for (int fd : {listener, client, accepted})
            if (fd >= 0)
                ::close(fd);
    }
};

// Whole reads of the socket tables, as a check through /proc/net has to make; answers their rows,
// the TCP sockets of the host (other programs' too).
qsizetype readProcTables() {
    qsizetype rows = 0;
    for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile f(QString::fromLatin1(path));
        if (!f.open(QIODevice::ReadOnly))
            std::exit(3);
        const QList<QByteArray> lines = f.readAll().split('\n');
        rows += std::max<qsizetype>(lines.size() - 2, 0); // the heading and the empty last line
    }
    return rows;
}

} // namespace

int main() {
    // Each pair is three descriptors; the largest host below needs some 11,600.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);

    const NetlinkSocketPeerCheck check;
    Pair accepted;
    Pair waiting;
    if (!accepted.open(true) || !waiting.open(false))
        return 1;
    if (check.peerOf(accepted.client).verdict != SocketPeerCheck::Verdict::ThisUser ||
        check.peerOf(waiting.client).verdict != SocketPeerCheck::Verdict::ThisUser)
        return 2;

    std::printf("peer check of one loopback connection (netlink exact lookups), median / p95 per check;\n"
                "sockets: the TCP sockets of the host (this benchmark adds up to 11,600 of them)\n");
    std::printf("%8s  %22s  %22s  %24s\n", "sockets", "accepted peer", "peer in the backlog",
                "ref: read /proc/net/tcp*");
    std::vector<Pair> filler;
    for (int target : {0, 3000, 11600}) {
        while (int(filler.size()) * 3 < target) {
            Pair p;
            if (!p.open(true)) {
                std::printf("only %zu sockets could be opened\n", filler.size() * 3);
                break;
            }
            filler.push_back(p);
        }
        const qsizetype sockets = readProcTables();
        const Figures one = timed(5000, [&] { check.peerOf(accepted.client); });
        const Figures two = timed(5000, [&] { check.peerOf(waiting.client); });
        const Figures proc = timed(target > 5000 ? 11 : 51, [] { readProcTables(); });
        std::printf("%8lld  %8.1f / %8.1f us  %8.1f / %8.1f us  %10.1f / %9.1f us\n",
                    static_cast<long long>(sockets), one.medianUs, one.p95Us, two.medianUs, two.p95Us,
                    proc.medianUs, proc.p95Us);
    }
    for (Pair& p : filler)
        p.close();
    accepted.close();
    waiting.close();
    return 0;
}
