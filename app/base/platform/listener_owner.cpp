/*
 * Finds who owns the TCP listeners on a port by reading the kernel's tcp and tcp6 tables.
 * readTable scans one table and folds its matches into two flags shared by both calls, and
 * ownerOfListener turns those flags into an Owner; other systems get a holder that always answers
 * Unknown.
 */
#include "app/base/platform/listener_owner.h"

#include <QFile>
#include <QList>

#include <unistd.h>

namespace {

constexpr const char* kListenState = "0A";

// One table ("tcp" or "tcp6"): the owners of the listeners on `port`. Answers false when the table
// cannot be read.
bool readTable(const QString& path, int port, long uid, bool* any, bool* foreign) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Starts at 1 to skip the column header line.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // simplified() trims and collapses runs of spaces, so splitting on one space gives one
        // field per column.
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid ...
        if (fields.size() < 8 || fields.at(3) != kListenState)
            continue;
        const QByteArray& local = fields.at(1);
        const qsizetype colon = local.lastIndexOf(':');
        if (colon < 0)
            continue;
        bool ok = false;
        // The port is the hex text after the last colon: a local field ending in ":1F90" gives
        // 0x1F90 = 8080.
        const int entryPort = local.mid(colon + 1).toInt(&ok, 16);
        if (!ok || entryPort != port)
            continue;
        const long owner = fields.at(7).toLong(&ok);
        *any = true;
        // A uid that does not parse counts as foreign, and uid 0 counts as our own.
        if (!ok || (owner != uid && owner != 0))
            *foreign = true;
    }
    return true;
}

} // namespace

const char* ListenerOwnership::ownerName(Owner owner) {
    switch (owner) {
    case Owner::None:
        return "none";
    case Owner::ThisUser:
        return "this user";
    case Owner::OtherUser:
        return "another user";
    case Owner::Unknown:
        return "unknown";
    }
    return "unknown";
}

ProcNetListenerOwnership::ProcNetListenerOwnership(QString procNet, long uid)
    : m_procNet(std::move(procNet)), m_uid(uid >= 0 ? uid : long(::getuid())) {}

ListenerOwnership::Owner ProcNetListenerOwnership::ownerOfListener(int port) const {
    bool any = false;
    bool foreign = false;
    const bool v4 = readTable(m_procNet + QStringLiteral("/tcp"), port, m_uid, &any, &foreign);
    const bool v6 = readTable(m_procNet + QStringLiteral("/tcp6"), port, m_uid, &any, &foreign);
    // Unknown only when neither table opens; a system without tcp6 still answers from tcp alone.
    if (!v4 && !v6)
        return Owner::Unknown;
    if (foreign)
        return Owner::OtherUser;
    return any ? Owner::ThisUser : Owner::None;
}

std::shared_ptr<ListenerOwnership> makeListenerOwnership(OsKind os) {
    if (os == OsKind::Linux || os == OsKind::Android)
        return std::make_shared<ProcNetListenerOwnership>();
    return std::make_shared<UnknownListenerOwnership>();
}
