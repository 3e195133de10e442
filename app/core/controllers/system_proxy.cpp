/*
 * Sets or clears the system-wide proxy by running each platform's command-line tool through the
 * shared command runner: reg on Windows, networksetup on macOS, gsettings on Linux. A failed step,
 * whether a non-zero exit or a thrown exception, becomes false rather than an error.
 * CurrentSystemProxy builds the object for the running system on every call and forwards to it. On
 * any other system each call answers false.
 */
#include "app/core/controllers/system_proxy.h"

#include "app/platform/os_kind.h"

namespace {
// Argument lists are built outside the coroutines (a braced list of literals inside a coroutine
// trips the compiler).
QStringList regAdd(const QString& name, const QString& type, const QString& value) {
    // Builds "reg add <key> /v <name> [/t <type>] /f /d <value>". /f overwrites without a prompt,
    // and an empty type leaves out /t so reg uses its default string type.
    QStringList a;
    a << QStringLiteral("add") << WindowsSystemProxy::internetSettingsKey << QStringLiteral("/v") << name;
    if (!type.isEmpty())
        a << QStringLiteral("/t") << type;
    a << QStringLiteral("/f") << QStringLiteral("/d") << value;
    return a;
}
QStringList list3(const QString& a, const QString& b, const QString& c) {
    return QStringList() << a << b << c;
}
QStringList list2(const QString& a, const QString& b) {
    return QStringList() << a << b;
}
QStringList list1(const QString& a) {
    return QStringList() << a;
}
} // namespace

// Under HKCU, so only the current user's settings change.
const QString WindowsSystemProxy::internetSettingsKey =
    QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");

QCoro::Task<bool> WindowsSystemProxy::reg(QStringList args) {
    try {
        const CommandResult r = co_await m_runner.run(QStringLiteral("reg"), args, QString());
        co_return r.exitCode == 0;
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<bool> WindowsSystemProxy::setSocksProxy(QString host, int port) {
    const QString server = QStringLiteral("socks=%1:%2").arg(host).arg(port);
    const bool a = co_await reg(regAdd(QStringLiteral("ProxyServer"), QString(), server));
    // The enable write runs even when the server write failed. The answer is true only when both
    // succeeded.
    const bool b =
        co_await reg(regAdd(QStringLiteral("ProxyEnable"), QStringLiteral("REG_DWORD"), QStringLiteral("1")));
    co_return a&& b;
}

QCoro::Task<bool> WindowsSystemProxy::setHttpProxy(QString host, int port) {
    // %1 and %2 are used twice, giving "http=<host>:<port>;https=<host>:<port>".
    const QString server = QStringLiteral("http=%1:%2;https=%1:%2").arg(host).arg(port);
    const bool a = co_await reg(regAdd(QStringLiteral("ProxyServer"), QString(), server));
    const bool b =
        co_await reg(regAdd(QStringLiteral("ProxyEnable"), QStringLiteral("REG_DWORD"), QStringLiteral("1")));
    co_return a&& b;
}

QCoro::Task<bool> WindowsSystemProxy::clearProxy() {
    // Clearing only sets ProxyEnable to 0; the ProxyServer value stays written.
    co_return co_await reg(
        regAdd(QStringLiteral("ProxyEnable"), QStringLiteral("REG_DWORD"), QStringLiteral("0")));
}

QCoro::Task<QStringList> MacSystemProxy::services() {
    QStringList out;
    try {
        const CommandResult r = co_await m_runner.run(
            QStringLiteral("networksetup"), list1(QStringLiteral("-listallnetworkservices")), QString());
        // A failed listing gives an empty list, and forEachService then answers false.
        if (r.exitCode != 0)
            co_return out;
        const QStringList lines = r.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& raw : lines) {
            const QString line = raw.trimmed();
            // The first line explains the listing; a "*" marks a disabled service.
            if (line.isEmpty() || line.startsWith(QLatin1Char('*')) ||
                line.contains(QLatin1String("asterisk")))
                continue;
            out << line;
        }
    } catch (const std::exception&) {
    }
    co_return out;
}

QCoro::Task<bool> MacSystemProxy::forEachService(QString option, QStringList tail) {
    const QStringList list = co_await services();
    bool any = false;
    for (const QString& service : list) {
        // For example "-setwebproxy <service> <host> <port>", one command per service.
        QStringList args = list2(option, service) + tail;
        try {
            const CommandResult r = co_await m_runner.run(QStringLiteral("networksetup"), args, QString());
            // A failing service does not stop the rest. The answer is true when at least one
            // service accepted, and false for an empty list.
            any = any || r.exitCode == 0;
        } catch (const std::exception&) {
        }
    }
    co_return any;
}

QCoro::Task<bool> MacSystemProxy::setSocksProxy(QString host, int port) {
    co_return co_await forEachService(QStringLiteral("-setsocksfirewallproxy"),
                                      list2(host, QString::number(port)));
}

QCoro::Task<bool> MacSystemProxy::setHttpProxy(QString host, int port) {
    const bool a =
        co_await forEachService(QStringLiteral("-setwebproxy"), list2(host, QString::number(port)));
    const bool b =
        co_await forEachService(QStringLiteral("-setsecurewebproxy"), list2(host, QString::number(port)));
    // Both the web and the secure web proxy are set. Each must succeed on at least one service.
    co_return a&& b;
}

QCoro::Task<bool> MacSystemProxy::clearProxy() {
    // Turns the three proxy states off and leaves their hosts and ports as they were.
    const QStringList off = list1(QStringLiteral("off"));
    const bool a = co_await forEachService(QStringLiteral("-setsocksfirewallproxystate"), off);
    const bool b = co_await forEachService(QStringLiteral("-setwebproxystate"), off);
    const bool c = co_await forEachService(QStringLiteral("-setsecurewebproxystate"), off);
    co_return a&& b&& c;
}

QCoro::Task<bool> LinuxSystemProxy::gset(QStringList args) {
    // Becomes "gsettings set <schema> <key> <value>".
    const QStringList full = list1(QStringLiteral("set")) + args;
    try {
        const CommandResult r = co_await m_runner.run(QStringLiteral("gsettings"), full, QString());
        co_return r.exitCode == 0;
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<bool> LinuxSystemProxy::setSocksProxy(QString host, int port) {
    const bool a =
        co_await gset(list3(QStringLiteral("org.gnome.system.proxy.socks"), QStringLiteral("host"), host));
    const bool b = co_await gset(
        list3(QStringLiteral("org.gnome.system.proxy.socks"), QStringLiteral("port"), QString::number(port)));
    // Mode manual is written after host and port. All three commands run whatever the earlier ones
    // answered.
    const bool c = co_await gset(
        list3(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode"), QStringLiteral("manual")));
    co_return a&& b&& c;
}

QCoro::Task<bool> LinuxSystemProxy::setHttpProxy(QString host, int port) {
    bool ok = true;
    const QStringList schemas =
        list2(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("org.gnome.system.proxy.https"));
    for (const QString& schema : schemas) {
        // The await comes before "&& ok" so that a false ok never skips the remaining commands.
        ok = (co_await gset(list3(schema, QStringLiteral("host"), host))) && ok;
        ok = (co_await gset(list3(schema, QStringLiteral("port"), QString::number(port)))) && ok;
    }
    ok = (co_await gset(list3(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode"),
                              QStringLiteral("manual")))) &&
         ok;
    co_return ok;
}

QCoro::Task<bool> LinuxSystemProxy::clearProxy() {
    // Only the mode goes back to none; the written hosts and ports remain.
    co_return co_await gset(
        list3(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode"), QStringLiteral("none")));
}

std::unique_ptr<SystemProxy> CurrentSystemProxy::make() {
    switch (Os::current()) {
    case OsKind::Windows:
        // Each call builds a new object that holds the runner from TunnelDeps.
        return std::make_unique<WindowsSystemProxy>(TunnelDeps::runner());
    case OsKind::MacOS:
        return std::make_unique<MacSystemProxy>(TunnelDeps::runner());
    case OsKind::Linux:
        return std::make_unique<LinuxSystemProxy>(TunnelDeps::runner());
    default:
        // The Current wrappers answer false for a null object.
        return nullptr;
    }
}

QCoro::Task<bool> CurrentSystemProxy::setSocksProxy(QString host, int port) {
    auto p = make();
    if (!p)
        co_return false;
    co_return co_await p->setSocksProxy(host, port);
}

QCoro::Task<bool> CurrentSystemProxy::setHttpProxy(QString host, int port) {
    auto p = make();
    if (!p)
        co_return false;
    co_return co_await p->setHttpProxy(host, port);
}

QCoro::Task<bool> CurrentSystemProxy::clearProxy() {
    auto p = make();
    if (!p)
        co_return false;
    co_return co_await p->clearProxy();
}
