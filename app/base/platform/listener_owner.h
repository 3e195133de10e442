#pragma once

#include "app/base/platform/os_kind.h"

#include <QString>

#include <memory>

// Who holds the listening TCP socket of a loopback port. The engine liveness probe asks it before
// it sends the engine's auth key to that port: a listener of another local user is not our engine.
class ListenerOwnership {
public:
    enum class Owner {
        None,      // nothing listens on the port
        ThisUser,  // every listener on the port belongs to this program's user (or the superuser)
        OtherUser, // at least one listener on the port belongs to someone else
        Unknown,   // the system gives no answer (the probe then goes ahead as before)
    };

    virtual ~ListenerOwnership() = default;
    virtual Owner ownerOfListener(int port) const = 0;

    static const char* ownerName(Owner owner);
};

// Linux and Android: the listening sockets of /proc/net/tcp and /proc/net/tcp6 with their owners'
// user ids. Any listener on the port counts, whatever address it is bound to (a wildcard or IPv6
// listener also takes connections to "localhost"). A listener of the superuser counts as our own:
// a privileged engine runs as it, and it can read this user's files anyway.
class ProcNetListenerOwnership : public ListenerOwnership {
public:
    // `procNet`: the folder holding "tcp" and "tcp6"; `uid`: the user the program runs as.
    explicit ProcNetListenerOwnership(QString procNet = QStringLiteral("/proc/net"), long uid = -1);
    Owner ownerOfListener(int port) const override;

private:
    QString m_procNet;
    long m_uid;
};

// Systems whose socket owners this program does not read (Windows, macOS, iOS): always Unknown.
class UnknownListenerOwnership : public ListenerOwnership {
public:
    Owner ownerOfListener(int) const override { return Owner::Unknown; }
};

std::shared_ptr<ListenerOwnership> makeListenerOwnership(OsKind os);
