/*
 * Sets or clears the system-wide proxy by running each platform's settings tool through a
 * ProcessRunner: reg on Windows, networksetup on macOS and gsettings on Linux. Each setter runs
 * its commands one after another and keeps going after a failure. It answers true only when every
 * combined step succeeded. On macOS a step counts as done when at least one network service took
 * it. CurrentSystemProxy builds a new platform proxy for Os::current() on each call and answers
 * false when the system has none.
 */
#include "app/base/platform/system_proxy.h"

#include "app/base/platform/platform.h"

namespace {
// Argument lists are built outside the coroutines (a braced list inside a coroutine trips the
// compiler).
QStringList list3(const QString& a, const QString& b, const QString& c) {
    return QStringList() << a << b << c;
}
QStringList list2(const QString& a, const QString& b) {
    return QStringList() << a << b;
}
QStringList list1(const QString& a) {
    return QStringList() << a;
}

// Uses the runner's default 30000 ms time-out; a program that cannot start, times out or exits
// non-zero answers false.
QCoro::Task<bool> runOk(std::shared_ptr<ProcessRunner> runner, QString program, QStringList args) {
    const ProcessResult r = co_await runner->run(program, args);
    co_return r.succeeded();
}
} // namespace

const QString WindowsSystemProxy::internetSettingsKey =
    QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");

// Builds "add KEY /v NAME [/t TYPE] /f /d VALUE"; an empty type leaves /t out, and /f overwrites
// without asking.
QStringList WindowsSystemProxy::regAddArguments(const QString& name, const QString& type,
                                                const QString& value) {
    QStringList a;
    a << QStringLiteral("add") << internetSettingsKey << QStringLiteral("/v") << name;
    if (!type.isEmpty())
        a << QStringLiteral("/t") << type;
    a << QStringLiteral("/f") << QStringLiteral("/d") << value;
    return a;
}

QCoro::Task<bool> WindowsSystemProxy::reg(QStringList args) {
    co_return co_await runOk(m_runner, QStringLiteral("reg"), args);
}

QCoro::Task<bool> WindowsSystemProxy::setSocksProxy(QString host, int port) {
    const QString server = QStringLiteral("socks=%1:%2").arg(host).arg(port);
    const bool a = co_await reg(regAddArguments(QStringLiteral("ProxyServer"), QString(), server));
    // ProxyEnable is written even when the server write failed; the answer is false if either step
    // failed.
    const bool b = co_await reg(
        regAddArguments(QStringLiteral("ProxyEnable"), QStringLiteral("REG_DWORD"), QStringLiteral("1")));
    co_return a&& b;
}

QCoro::Task<bool> WindowsSystemProxy::setHttpProxy(QString host, int port) {
    // One address serves both schemes: host h and port 8080 give http=h:8080;https=h:8080.
    const QString server = QStringLiteral("http=%1:%2;https=%1:%2").arg(host).arg(port);
    const bool a = co_await reg(regAddArguments(QStringLiteral("ProxyServer"), QString(), server));
    const bool b = co_await reg(
        regAddArguments(QStringLiteral("ProxyEnable"), QStringLiteral("REG_DWORD"), QStringLiteral("1")));
    co_return a&& b;
}

QCoro::Task<bool> WindowsSystemProxy::clearProxy() {
    // Only the enable flag is turned off; ProxyServer keeps the last address.
    co_return co_await reg(
        regAddArguments(QStringLiteral("ProxyEnable"), QStringLiteral("REG_DWORD"), QStringLiteral("0")));
}

QCoro::Task<QStringList> MacSystemProxy::services() {
    QStringList out;
    const ProcessResult r = co_await m_runner->run(QStringLiteral("networksetup"),
                                                   list1(QStringLiteral("-listallnetworkservices")));
    if (!r.succeeded())
        co_return out;
    // Each non-empty line of the listing, trimmed, is taken as one service name.
    const QStringList lines =
        QString::fromUtf8(r.standardOutput).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        // The first line explains the listing; a "*" marks a disabled service.
        if (line.isEmpty() || line.startsWith(QLatin1Char('*')) || line.contains(QLatin1String("asterisk")))
            continue;
        out << line;
    }
    co_return out;
}

QCoro::Task<bool> MacSystemProxy::forEachService(QString option, QStringList tail) {
    // An empty list, from a failed listing or no services, leaves the answer false.
    const QStringList list = co_await services();
    bool any = false;
    for (const QString& service : list) {
        // Arguments run option, service, then tail, e.g. -setwebproxy, the service's name, host,
        // port.
        const QStringList args = list2(option, service) + tail;
        const bool ok = co_await runOk(m_runner, QStringLiteral("networksetup"), args);
        // Every service is tried even after one fails; a single success makes the answer true.
        any = any || ok;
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
    // Web and secure web proxies are set by separate passes, and each must reach at least one
    // service.
    const bool b =
        co_await forEachService(QStringLiteral("-setsecurewebproxy"), list2(host, QString::number(port)));
    co_return a&& b;
}

QCoro::Task<bool> MacSystemProxy::clearProxy() {
    const QStringList off = list1(QStringLiteral("off"));
    // Turns off each of the three proxy kinds on every service; their hosts and ports stay stored.
    const bool a = co_await forEachService(QStringLiteral("-setsocksfirewallproxystate"), off);
    const bool b = co_await forEachService(QStringLiteral("-setwebproxystate"), off);
    const bool c = co_await forEachService(QStringLiteral("-setsecurewebproxystate"), off);
    co_return a&& b&& c;
}

QCoro::Task<bool> LinuxSystemProxy::gset(QStringList args) {
    // Prefixes "set", so gset(schema, key, value) runs gsettings set schema key value.
    co_return co_await runOk(m_runner, QStringLiteral("gsettings"), list1(QStringLiteral("set")) + args);
}

QCoro::Task<bool> LinuxSystemProxy::setSocksProxy(QString host, int port) {
    const QString schema = QStringLiteral("org.gnome.system.proxy.socks");
    const bool a = co_await gset(list3(schema, QStringLiteral("host"), host));
    const bool b = co_await gset(list3(schema, QStringLiteral("port"), QString::number(port)));
    // The mode is switched to manual last, after host and port have been written; all three run
    // even when one fails.
    const bool c = co_await gset(
        list3(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode"), QStringLiteral("manual")));
    co_return a&& b&& c;
}

QCoro::Task<bool> LinuxSystemProxy::setHttpProxy(QString host, int port) {
    bool ok = true;
    const QStringList schemas =
        list2(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("org.gnome.system.proxy.https"));
    for (const QString& schema : schemas) {
        const bool h = co_await gset(list3(schema, QStringLiteral("host"), host));
        const bool p = co_await gset(list3(schema, QStringLiteral("port"), QString::number(port)));
        // ok collects the host and port results of both schemas; the loop carries on past a
        // failure.
        ok = ok && h && p;
    }
    const bool m = co_await gset(
        list3(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode"), QStringLiteral("manual")));
    co_return ok&& m;
}

QCoro::Task<bool> LinuxSystemProxy::clearProxy() {
    // Setting mode none leaves the stored hosts and ports as they are.
    co_return co_await gset(
        list3(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode"), QStringLiteral("none")));
}

std::unique_ptr<SystemProxy> makeSystemProxy(OsKind os, std::shared_ptr<ProcessRunner> runner) {
    switch (os) {
    case OsKind::Windows:
        return std::make_unique<WindowsSystemProxy>(std::move(runner));
    case OsKind::MacOS:
        return std::make_unique<MacSystemProxy>(std::move(runner));
    case OsKind::Linux:
        return std::make_unique<LinuxSystemProxy>(std::move(runner));
    // Any other system gets nullptr, which the CurrentSystemProxy methods answer with false.
    default:
        return nullptr;
    }
}

QCoro::Task<bool> CurrentSystemProxy::setSocksProxy(QString host, int port) {
    // The proxy lives in the coroutine frame, so it outlives every awaited step of this call.
    const std::unique_ptr<SystemProxy> p = makeSystemProxy(Os::current(), Platform::processRunner());
    if (!p)
        co_return false;
    co_return co_await p->setSocksProxy(host, port);
}

QCoro::Task<bool> CurrentSystemProxy::setHttpProxy(QString host, int port) {
    const std::unique_ptr<SystemProxy> p = makeSystemProxy(Os::current(), Platform::processRunner());
    if (!p)
        co_return false;
    co_return co_await p->setHttpProxy(host, port);
}

QCoro::Task<bool> CurrentSystemProxy::clearProxy() {
    const std::unique_ptr<SystemProxy> p = makeSystemProxy(Os::current(), Platform::processRunner());
    if (!p)
        co_return false;
    co_return co_await p->clearProxy();
}
