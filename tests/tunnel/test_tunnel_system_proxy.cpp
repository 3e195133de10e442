/*
 * Checks the SystemProxy from Platform::systemProxy on each system by installing a
 * FakeProcessRunner and comparing the exact programs and arguments it records, in order. Windows
 * runs reg, macOS runs networksetup over each listed enabled service, Linux runs gsettings, and
 * Android runs nothing. A program that exits non-zero or cannot start makes the call answer false.
 * cleanup undoes the runner, proxy and system installs after each test function, so no row
 * inherits another's setup.
 */
#include "app/base/platform/platform.h"
#include "app/base/platform/system_proxy.h"
#include "fake_process_runner.h"
#include "task_wait.h"
#include "test_env.h"

#include <QTest>

Q_DECLARE_METATYPE(OsKind)

namespace {
// Flattens each run to program|arg|arg, so one expected string covers a whole command line.
QStringList lines(const FakeProcessRunner& r) {
    QStringList out;
    for (const auto& c : r.calls)
        out << c.program + "|" + c.arguments.join("|");
    return out;
}

// Registry key for the current user's proxy settings; every Windows command in these rows writes
// under it.
const QString kKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// A networksetup service listing. The header line and the *-marked disabled entry must be skipped,
// leaving Wi-Fi and USB LAN as the only services the macOS rows expect to be configured.
ProcessResult services() {
    ProcessResult r = FakeProcessRunner::ok();
    r.standardOutput =
        "An asterisk (*) denotes that a network service is disabled.\nWi-Fi\n*Bluetooth PAN\nUSB LAN\n";
    return r;
}
} // namespace

// The system proxy facility per system: fixed programs and argument lists through the process
// runner; a failing program answers false.
class TestTunnelSystemProxy : public QObject {
    Q_OBJECT
private slots:
    // Removes this file's runner and proxy installs and the forced system, so each test function
    // starts from the same state.
    void cleanup() {
        Platform::setProcessRunner(nullptr);
        Platform::setSystemProxy(nullptr);
        Os::resetCurrent();
    }

    // Rows give the system, the operation and the exact runs expected in order. An empty list also
    // means the call must answer false, as on Android.
    void commands_data() {
        QTest::addColumn<OsKind>("os");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("windows socks")
            << OsKind::Windows << "socks"
            << QStringList{"reg|add|" + kKey + "|/v|ProxyServer|/f|/d|socks=localhost:1055",
                           "reg|add|" + kKey + "|/v|ProxyEnable|/t|REG_DWORD|/f|/d|1"};
        QTest::newRow("windows http")
            << OsKind::Windows << "http"
            << QStringList{"reg|add|" + kKey +
                               "|/v|ProxyServer|/f|/d|http=localhost:1056;https=localhost:1056",
                           "reg|add|" + kKey + "|/v|ProxyEnable|/t|REG_DWORD|/f|/d|1"};
        QTest::newRow("windows clear")
            << OsKind::Windows << "clear"
            << QStringList{"reg|add|" + kKey + "|/v|ProxyEnable|/t|REG_DWORD|/f|/d|0"};
        // Each macOS operation lists the services first, then runs once per enabled service.
        // Clearing repeats this for SOCKS, web and secure web proxies, so services are listed
        // three times.
        QTest::newRow("macos socks") << OsKind::MacOS << "socks"
                                     << QStringList{
                                            "networksetup|-listallnetworkservices",
                                            "networksetup|-setsocksfirewallproxy|Wi-Fi|localhost|1055",
                                            "networksetup|-setsocksfirewallproxy|USB LAN|localhost|1055"};
        QTest::newRow("macos clear") << OsKind::MacOS << "clear"
                                     << QStringList{"networksetup|-listallnetworkservices",
                                                    "networksetup|-setsocksfirewallproxystate|Wi-Fi|off",
                                                    "networksetup|-setsocksfirewallproxystate|USB LAN|off",
                                                    "networksetup|-listallnetworkservices",
                                                    "networksetup|-setwebproxystate|Wi-Fi|off",
                                                    "networksetup|-setwebproxystate|USB LAN|off",
                                                    "networksetup|-listallnetworkservices",
                                                    "networksetup|-setsecurewebproxystate|Wi-Fi|off",
                                                    "networksetup|-setsecurewebproxystate|USB LAN|off"};
        // Linux sets host and port for both http and https before switching the mode to manual;
        // clearing only sets mode none.
        QTest::newRow("linux http") << OsKind::Linux << "http"
                                    << QStringList{
                                           "gsettings|set|org.gnome.system.proxy.http|host|localhost",
                                           "gsettings|set|org.gnome.system.proxy.http|port|1056",
                                           "gsettings|set|org.gnome.system.proxy.https|host|localhost",
                                           "gsettings|set|org.gnome.system.proxy.https|port|1056",
                                           "gsettings|set|org.gnome.system.proxy|mode|manual"};
        QTest::newRow("linux clear") << OsKind::Linux << "clear"
                                     << QStringList{"gsettings|set|org.gnome.system.proxy|mode|none"};
        QTest::newRow("android") << OsKind::Android << "socks" << QStringList{};
    }
    void commands() {
        QFETCH(OsKind, os);
        QFETCH(QString, op);
        QFETCH(QStringList, expected);
        auto runner = std::make_shared<FakeProcessRunner>();
        // Only the service listing gets output; every other run succeeds with none.
        runner->answer = [](const QString&, const QStringList& args) {
            return args.value(0) == "-listallnetworkservices" ? services() : FakeProcessRunner::ok();
        };
        Platform::setProcessRunner(runner);
        Os::setCurrent(os);
        // Fetched after the runner and system are set, since the expected commands depend on both.
        SystemProxy& proxy = Platform::systemProxy();
        bool ok = false;
        if (op == "socks")
            ok = TestWait::run(proxy.setSocksProxy("localhost", 1055));
        else if (op == "http")
            ok = TestWait::run(proxy.setHttpProxy("localhost", 1056));
        else
            ok = TestWait::run(proxy.clearProxy());
        // The success check rests on the expectation list: rows with commands must answer true,
        // and Android's empty list must answer false.
        QCOMPARE(ok, !expected.isEmpty());
        QCOMPARE(lines(*runner), expected);
    }

    // A program that fails or cannot start answers false; nothing throws.
    void failures_data() {
        // started false models a program that could not start (exit code -1); true models one that
        // ran and exited with 1.
        QTest::addColumn<OsKind>("os");
        QTest::addColumn<bool>("started");
        QTest::newRow("windows exit 1") << OsKind::Windows << true;
        QTest::newRow("windows missing reg") << OsKind::Windows << false;
        QTest::newRow("linux missing gsettings") << OsKind::Linux << false;
        QTest::newRow("macos missing networksetup") << OsKind::MacOS << false;
    }
    // Both setting and clearing must answer false on every row, whichever way the program failed.
    void failures() {
        QFETCH(OsKind, os);
        QFETCH(bool, started);
        auto runner = std::make_shared<FakeProcessRunner>();
        runner->answer = [started](const QString&, const QStringList&) {
            ProcessResult r;
            r.started = started;
            r.exitCode = started ? 1 : -1;
            return r;
        };
        Platform::setProcessRunner(runner);
        Os::setCurrent(os);
        QVERIFY(!TestWait::run(Platform::systemProxy().setSocksProxy("localhost", 1055)));
        QVERIFY(!TestWait::run(Platform::systemProxy().clearProxy()));
    }
};

PLOVERA_TEST_MAIN(TestTunnelSystemProxy)
#include "test_tunnel_system_proxy.moc"
