#pragma once

#include "app/base/platform/os_kind.h"

#include <QString>
#include <QtGlobal>

#include <memory>

// Whose program is at the other end of a connected loopback TCP socket. A connection that will
// carry the engine's auth key or another secret is asked about after it connected and before
// anything is written to it: a listener of another local user on the engine's port is not our
// engine, whatever it answers.
class SocketPeerCheck {
public:
    enum class Verdict {
        ThisUser,  // the peer's socket belongs to this program's user (or the superuser)
        OtherUser, // the peer's socket belongs to someone else
        Unknown,   // the system gave no answer (no such connection, no facility): not trusted
    };
    struct Result {
        Verdict verdict = Verdict::Unknown;
        long uid = -1; // the peer's user id when known
    };

    virtual ~SocketPeerCheck() = default;
    // `socket`: the descriptor of our own connected TCP socket.
    virtual Result peerOf(qintptr socket) const = 0;

    static const char* verdictName(Verdict verdict);
};

// Linux: one exact lookup of the peer's socket through the socket-diagnostics netlink interface
// (NETLINK_SOCK_DIAG), which costs the same whatever the number of sockets on the host. A peer
// that its program has not accepted yet has no owner of its own; the listener it waits in is
// looked up instead. A peer of the superuser counts as our own: a privileged engine runs as it,
// and it can read this user's memory and files anyway.
class NetlinkSocketPeerCheck : public SocketPeerCheck {
public:
    // `uid`: the user the program runs as (the real one unless given).
    explicit NetlinkSocketPeerCheck(long uid = -1);
    Result peerOf(qintptr socket) const override;

private:
    long m_uid;
};

// A host whose socket owners this program cannot read: every peer is Unknown, so no secret is
// sent until the host has a check of its own.
class NoSocketPeerCheck : public SocketPeerCheck {
public:
    Result peerOf(qintptr) const override { return {}; }
};

// The check of the host the build runs on (`Os::host()`): the netlink check on Linux, none
// elsewhere. A system emulated on Linux keeps the Linux check: the sockets are the Linux kernel's,
// whatever system the program behaves as.
std::shared_ptr<SocketPeerCheck> makeSocketPeerCheck(OsKind host);
