#include "app/base/platform/socket_peer.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <optional>

namespace {

// One socket as the diagnostics interface describes it.
struct DiagSocket {
    int state = 0;
    long uid = -1;
    unsigned inode = 0; // 0: no program holds it yet (not accepted)
};

// Address and port of one end, in the byte order of the wire.
struct End {
    int family = 0;
    quint16 port = 0;
    quint32 address[4] = {0, 0, 0, 0};
};

std::optional<End> endOf(const sockaddr_storage& s) {
    End e;
    e.family = s.ss_family;
    if (s.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(s);
        e.port = a.sin_port;
        std::memcpy(e.address, &a.sin_addr, sizeof a.sin_addr);
        return e;
    }
    if (s.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(s);
        e.port = a.sin6_port;
        std::memcpy(e.address, &a.sin6_addr, sizeof a.sin6_addr);
        return e;
    }
    return std::nullopt;
}

// Closes the netlink socket however the lookup ends.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

// The TCP socket whose own end is `local` and whose other end is `remote` (a zero `remote`: the
// listener on `local`), by one exact request. None when there is no such socket or no answer.
std::optional<DiagSocket> lookUp(int netlink, const End& local, const End& remote) {
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = 1;
    message.request.sdiag_family = quint8(local.family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    message.request.id.idiag_sport = local.port;
    message.request.id.idiag_dport = remote.port;
    std::memcpy(message.request.id.idiag_src, local.address, sizeof local.address);
    std::memcpy(message.request.id.idiag_dst, remote.address, sizeof remote.address);
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(netlink, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
        ssize_t(sizeof message))
        return std::nullopt;
    alignas(nlmsghdr) char buffer[8192];
    const ssize_t n = ::recv(netlink, buffer, sizeof buffer, 0);
    if (n <= 0)
        return std::nullopt;
    int left = int(n);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
        if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            return std::nullopt; // NLMSG_ERROR: no such socket
        const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
        return DiagSocket{found->idiag_state, long(found->idiag_uid), found->idiag_inode};
    }
    return std::nullopt;
}

} // namespace

const char* SocketPeerCheck::verdictName(Verdict verdict) {
    switch (verdict) {
    case Verdict::ThisUser:
        return "this user";
    case Verdict::OtherUser:
        return "another user";
    case Verdict::Unknown:
        return "unknown";
    }
    return "unknown";
}

NetlinkSocketPeerCheck::NetlinkSocketPeerCheck(long uid) : m_uid(uid >= 0 ? uid : long(::getuid())) {}

SocketPeerCheck::Result NetlinkSocketPeerCheck::peerOf(qintptr socket) const {
    sockaddr_storage ours{};
    sockaddr_storage theirs{};
    socklen_t oursLength = sizeof ours;
    socklen_t theirsLength = sizeof theirs;
    if (::getsockname(int(socket), reinterpret_cast<sockaddr*>(&ours), &oursLength) != 0 ||
        ::getpeername(int(socket), reinterpret_cast<sockaddr*>(&theirs), &theirsLength) != 0)
        return {};
    const std::optional<End> local = endOf(ours);
    const std::optional<End> remote = endOf(theirs);
    if (!local || !remote || local->family != remote->family)
        return {};
    const Descriptor netlink{::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)};
    if (netlink.fd < 0)
        return {};
    // The kernel answers within the request; the bound only guards against a system that never does.
    const timeval patience{1, 0};
    ::setsockopt(netlink.fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);

    // The peer's socket: its own end is our remote end.
    std::optional<DiagSocket> peer = lookUp(netlink.fd, *remote, *local);
    if (peer && peer->inode == 0) {
        // Not accepted yet: whoever reads it accepts it through the listener it waits in, so the
        // listener's owner stands for it.
        peer = lookUp(netlink.fd, *remote, End{remote->family, 0, {0, 0, 0, 0}});
        if (peer && peer->state != TCP_LISTEN)
            peer.reset();
    }
    if (!peer)
        return {};
    const Verdict verdict = peer->uid == m_uid || peer->uid == 0 ? Verdict::ThisUser : Verdict::OtherUser;
    return {verdict, peer->uid};
}

std::shared_ptr<SocketPeerCheck> makeSocketPeerCheck(OsKind host) {
    if (host == OsKind::Linux)
        return std::make_shared<NetlinkSocketPeerCheck>();
    return std::make_shared<NoSocketPeerCheck>();
}
