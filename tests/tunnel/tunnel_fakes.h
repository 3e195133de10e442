/*
 * Provides test doubles for the tunnel controllers' dependencies, plus JSON builders for the
 * replies they read. Each fake records its calls as strings and answers from public fields that a
 * test sets before running the code under test. TunnelFixture ties them together: its constructor
 * installs memory preferences, the fake clock and every fake into Platform and TunnelDeps, and
 * wires the hooks to record logs, toasts and ordered events. Its destructor resets those installs.
 * The hooks capture the fixture itself, so it must outlive any task it drives.
 */
#pragma once

// Test doubles for everything the tunnel controllers reach: the engine API, the center, the engine
// bridge, the key operations, programs, the DNS-over-HTTPS transport and the hooks.

#include "app/base/platform/os_kind.h"
#include "app/base/platform/platform.h"
#include "app/base/stores/storage_utils.h"
#include "app/core/controllers/tunnel_deps.h"
#include "app/core/controllers/tunnel_error.h"
#include "app/core/controllers/vpn_controller.h"
#include "fake_clock.h"
#include "fake_process_runner.h"
#include "task_wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>

#include <functional>

// A relay node, a region of nodes and a relay entry as the engine and the center serve them.
inline QJsonObject node(const QString& name, const QString& host, const QString& ipv4) {
    // RegionID is fixed at 1 whichever region the node is later placed in.
    return QJsonObject{{"Name", name}, {"HostName", host}, {"RegionID", 1}, {"IPv4", ipv4}};
}
// Code and name are derived from the id; for example, id 2 gives "r2" and "Region 2".
inline QJsonObject region(int id, const QJsonArray& nodes) {
    return QJsonObject{{"Nodes", nodes},
                       {"RegionID", id},
                       {"RegionCode", "r" + QString::number(id)},
                       {"RegionName", "Region " + QString::number(id)}};
}
// Wraps the regions object under data.Regions; every other field has a fixed value.
inline QJsonObject derp(int id, const QJsonObject& regions) {
    return QJsonObject{{"id", id},
                       {"type", 0},
                       {"ip", "203.0.113.1"},
                       {"region_name", "tokyo"},
                       {"data", QJsonObject{{"Regions", regions}}},
                       {"expire_time", 0},
                       {"is_used", 1},
                       {"state", 1}};
}

// A success reply. Data stays empty unless given, which is also what FakeEngine answers for any
// path without a set reply.
inline ApiReply reply200(std::optional<QJsonValue> data = std::nullopt) {
    ApiReply r;
    r.code = 200;
    r.data = std::move(data);
    return r;
}

// A failure reply with a code, an optional message and no data.
inline ApiReply replyFail(int code, std::optional<QString> msg) {
    ApiReply r;
    r.code = code;
    r.msg = std::move(msg);
    return r;
}

// The engine's API: answers by path, records every request as "METHOD path body".
class FakeEngine : public EngineApi {
public:
    // Entries look like "GET /path", "POST /path body" or "GETAT port key path", in request order.
    QStringList calls;
    QMap<QString, ApiReply> replies; // by path; default 200 without data
    bool alive = true;               // false: liveness probe fails and every request throws
    int port = 40000;
    std::function<void(const QString& path)> onRequest; // runs before the answer (e.g. kill)
    // Answer returned by isApiSource.
    bool apiSource = false;
    // Counts isPortActive probes, whether or not the engine is alive.
    int probes = 0;

    // Keeps the first two space-separated fields; for example, "POST /routers [...]" becomes "POST
    // /routers", so requests can be matched without their bodies.
    QStringList paths() const {
        QStringList out;
        for (const QString& c : calls)
            out << c.section(QLatin1Char(' '), 0, 1);
        return out;
    }
    QString bodyOf(const QString& methodPath) const {
        for (const QString& c : calls)
            if (c.section(QLatin1Char(' '), 0, 1) == methodPath)
                return c.section(QLatin1Char(' '), 2);
        return QStringLiteral("<none>");
    }

    QCoro::Task<ApiReply> get(QString path) override {
        co_return answer(QStringLiteral("GET ") + path, path);
    }
    QCoro::Task<ApiReply> post(QString path, QByteArray jsonBody) override {
        co_return answer(QStringLiteral("POST ") + path + QLatin1Char(' ') + QString::fromUtf8(jsonBody),
                         path);
    }
    // The record carries the port and auth key, yet the reply is still chosen by path alone.
    QCoro::Task<ApiReply> getAt(int p, QString authKey, QString path) override {
        co_return answer(QStringLiteral("GETAT %1 %2 %3").arg(p).arg(authKey, path), path);
    }
    QCoro::Task<bool> isPortActive() override {
        ++probes;
        co_return alive;
    }
    QCoro::Task<bool> isApiSource() override { co_return apiSource; }
    // Keeps a stored port as it is. Only a stored 0 makes it take the next number after port
    // (40001 on the first call) and save it.
    int getFreePort() override {
        int stored = StorageUtils::getLocalHttpPort();
        if (stored == 0) {
            stored = ++port;
            StorageUtils::saveLocalHttpPort(stored);
        }
        return stored;
    }

private:
    // onRequest runs before the liveness check, so it can set alive to false and make this very
    // request throw. Requests that throw are never added to calls.
    ApiReply answer(const QString& record, const QString& path) {
        if (onRequest)
            onRequest(path);
        if (!alive)
            throw TunnelError(QStringLiteral("Connection refused"));
        calls << record;
        return replies.value(path, reply200());
    }
};

class FakeCenter : public CenterApi {
public:
    QStringList calls;
    // Until a test sets next, every team-info request fails with 500.
    ApiReply next = replyFail(500, QStringLiteral("no map"));
    // Records "pubkey|userkey" and answers a copy of next, so the same reply serves every later
    // call.
    QCoro::Task<ApiReply> getTeamInfo(QString devicePubkey, QString userkey) override {
        calls << devicePubkey + QLatin1Char('|') + userkey;
        co_return ApiReply(next);
    }
};

// The engine bridge: records every call with its argument.
class FakeBridge : public TunnelBridge {
public:
    QStringList calls;
    QString runAnswer;           // "" = started
    std::function<void()> onRun; // e.g. bring the fake engine up
    QByteArray lastEngineInfo;
    std::optional<QByteArray> lastRunConfig;
    bool connectOk = true;
    bool disconnectOk = true;
    bool updateOk = true;
    int fd = 7;
    QString gateway = QStringLiteral("192.168.1.1");
    QSet<QString> failingRoutes;
    bool installOk = true;
    bool uninstallByScriptOk = true;
    QString helperStatus = QStringLiteral("1.0");
    QString ipSegment = QStringLiteral("100.64.0.0/10");

    // Keeps the engine info and optional config as JSON text for tests to parse. It then runs
    // onRun before answering, so onRun sees the stored state at the moment of the start call.
    QCoro::Task<QString> runEngine(EngineInfo engineInfo, std::optional<ConnectConfig> config) override {
        calls << QStringLiteral("runEngine");
        lastEngineInfo = engineInfo.toJsonText();
        lastRunConfig = config ? std::optional<QByteArray>(config->toJsonText()) : std::nullopt;
        if (onRun)
            onRun();
        co_return QString(runAnswer);
    }
    // The recorded line carries the config's JSON, so tests can compare what connect received.
    QCoro::Task<bool> connect(ConnectConfig config) override {
        calls << QStringLiteral("connect ") + QString::fromUtf8(config.toJsonText());
        co_return connectOk;
    }
    QCoro::Task<bool> disconnect() override {
        calls << QStringLiteral("disconnect");
        co_return disconnectOk;
    }
    QCoro::Task<bool> updateTun(ConnectConfig config) override {
        calls << QStringLiteral("updateTun ") + QString::fromUtf8(config.toJsonText());
        co_return updateOk;
    }
    QCoro::Task<int> getFd() override {
        calls << QStringLiteral("getFd");
        co_return fd;
    }
    QCoro::Task<QString> getGateway() override {
        calls << QStringLiteral("getGateway");
        co_return QString(gateway);
    }
    // Fails only for routes listed in failingRoutes; every other route succeeds.
    QCoro::Task<bool> routeAdd(QString gw, QString route) override {
        calls << QStringLiteral("routeAdd %1 %2").arg(gw, route);
        co_return !failingRoutes.contains(route);
    }
    QCoro::Task<bool> routeDelete(QString route) override {
        calls << QStringLiteral("routeDelete ") + route;
        co_return true;
    }
    QCoro::Task<QString> getIpSegment() override {
        calls << QStringLiteral("getIpSegment");
        co_return QString(ipSegment);
    }
    QCoro::Task<bool> helperInstall() override {
        calls << QStringLiteral("helperInstall");
        co_return installOk;
    }
    // Always answers false, so an uninstall-then-install reset depends on installOk alone.
    QCoro::Task<bool> helperUninstall() override {
        calls << QStringLiteral("helperUninstall");
        co_return false;
    }
    QCoro::Task<bool> helperUninstallByScript() override {
        calls << QStringLiteral("helperUninstallByScript");
        co_return uninstallByScriptOk;
    }
    QCoro::Task<bool> helperKill() override {
        calls << QStringLiteral("helperKill");
        co_return true;
    }
    QCoro::Task<QString> getHelperStatus() override {
        calls << QStringLiteral("getHelperStatus");
        co_return QString(helperStatus);
    }
};

// Key operations: "decryption" strips a leading "enc:".
// (Members are answered as copies: `co_return member;` would move the member out.)
class FakeIdentity : public TunnelIdentity {
public:
    // Private key "aa11" and public key "02pub"; tests register their own device with the same
    // public key.
    DeviceKeyPair keys{QStringLiteral("aa11"), QStringLiteral("02pub")};
    QString userPub = QStringLiteral("03user");
    bool sub = false;
    QString masterKey = QStringLiteral("MASTER");
    bool walletFails = false;
    QStringList calls;

    bool keysFail = false;
    // With keysFail set, throws a TunnelError instead of answering keys.
    QCoro::Task<DeviceKeyPair> deviceKeyPair() override {
        if (keysFail)
            throw TunnelError(QStringLiteral("key store locked"));
        co_return DeviceKeyPair(keys);
    }
    QCoro::Task<QString> userPubKey() override { co_return QString(userPub); }
    bool isSubDevice() override { return sub; }
    // Records "sub " plus the private key passed in, so tests can check which key was used.
    QCoro::Task<QString> subMasterKey(QString pri) override {
        calls << QStringLiteral("sub ") + pri;
        co_return QString(masterKey);
    }
    // Records "main"; walletFails makes the call throw instead of answering.
    QCoro::Task<TeamCredentials> mainCredentials() override {
        calls << QStringLiteral("main");
        if (walletFails)
            throw TunnelError(QStringLiteral("wallet locked"));
        co_return TeamCredentials{masterKey, userPub};
    }
    // Strips one leading "enc:", so "enc:nas" opens to "nas"; text without the prefix comes back
    // unchanged.
    static QString open(const QString& t) { return t.startsWith(QLatin1String("enc:")) ? t.mid(4) : t; }
    // Device names whose decryption takes this long on the program's clock.
    QMap<QString, qint64> decryptDelayMs;
    QStringList finished; // "device <name>" / "service <name>" as each decryption ends
    // The delay is looked up by the opened name and slept on Platform::clock, so under FakeClock
    // it ends only when the test advances time. finished then records the order in which
    // decryptions actually completed.
    QCoro::Task<TeamDevice> decryptTeamDevice(TeamDevice d, QString key) override {
        calls << QStringLiteral("decrypt ") + key;
        const qint64 delay = decryptDelayMs.value(open(d.name), 0);
        if (delay > 0)
            co_await Platform::clock().sleep(delay);
        finished << QStringLiteral("device ") + open(d.name);
        d.name = open(d.name);
        d.ipaddress = open(d.ipaddress);
        d.exitIp = open(d.exitIp);
        co_return d;
    }
    // Has no delay, so service decryptions finish in the order they start.
    QCoro::Task<ServiceDevice> decryptServiceDevice(ServiceDevice d, QString key) override {
        calls << QStringLiteral("decryptService ") + key;
        finished << QStringLiteral("service ") + open(d.name);
        d.name = open(d.name);
        d.ipaddress = open(d.ipaddress);
        co_return d;
    }
};

// "program|arg|arg..." for every program run, in order.
inline QStringList runLines(const FakeProcessRunner& runner) {
    QStringList out;
    for (const FakeProcessRunner::Call& c : runner.calls)
        out << c.program + QLatin1Char('|') + c.arguments.join(QLatin1Char('|'));
    return out;
}

// A run that printed `output` and ended with `exitCode`.
inline ProcessResult ranWith(const QString& output, int exitCode = 0) {
    ProcessResult r = FakeProcessRunner::ok();
    r.exitCode = exitCode;
    r.standardOutput = output.toLocal8Bit();
    return r;
}

// Records "socks host:port", "http host:port" or "clear", and every call succeeds.
class FakeSystemProxy : public SystemProxy {
public:
    QStringList calls;
    QCoro::Task<bool> setSocksProxy(QString host, int port) override {
        calls << QStringLiteral("socks %1:%2").arg(host).arg(port);
        co_return true;
    }
    QCoro::Task<bool> setHttpProxy(QString host, int port) override {
        calls << QStringLiteral("http %1:%2").arg(host).arg(port);
        co_return true;
    }
    QCoro::Task<bool> clearProxy() override {
        calls << QStringLiteral("clear");
        co_return true;
    }
};

// Picks the reply by the text between "name=" and the next "&"; for example, "...?name=a.b&type=1"
// gives "a.b". Unknown names get a 404 reply.
class FakeHttp : public HttpGetter {
public:
    QStringList urls;
    QMap<QString, Reply> byName; // by the "name" value as sent
    QCoro::Task<Reply> get(QString url) override {
        urls << url;
        const QString name = url.section(QStringLiteral("name="), 1).section(QLatin1Char('&'), 0, 0);
        co_return byName.value(name, Reply{404, {}});
    }
};

// Runs a task to its end and answers its error text ("" when it finished).
template <typename T> QString errorOf(QCoro::Task<T>&& task) {
    // Answers an empty string both when the task finished and when its error carries no text.
    return TestWait::errorOf(std::move(task)).value_or(QString());
}

// Everything installed fresh for each test, with recorded hooks.
struct TunnelFixture {
    // Shared pointers let Platform and TunnelDeps hold the same objects the test inspects.
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    std::shared_ptr<FakeCenter> center = std::make_shared<FakeCenter>();
    std::shared_ptr<FakeBridge> bridge = std::make_shared<FakeBridge>();
    std::shared_ptr<FakeIdentity> identity = std::make_shared<FakeIdentity>();
    std::shared_ptr<FakeProcessRunner> runner = std::make_shared<FakeProcessRunner>();
    std::shared_ptr<FakeSystemProxy> proxy = std::make_shared<FakeSystemProxy>();
    std::shared_ptr<FakeHttp> http = std::make_shared<FakeHttp>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    QStringList logs;   // "I text", "W text", "E text"
    QStringList debugs; // debug output and console
    QStringList toasts;
    int refreshes = 0;
    int vrekSyncs = 0;
    int logouts = 0;
    QStringList events; // hooks in order

    TunnelFixture() {
        // Preferences are replaced by a fresh in-memory store, so stored values start fresh.
        // TunnelDeps::reset runs before the setters so no earlier install survives.
        Platform::setPreferences(std::make_shared<MemoryPreferences>());
        Platform::setClock(clock);
        TunnelDeps::reset();
        TunnelDeps::setEngine(engine);
        TunnelDeps::setCenter(center);
        TunnelDeps::setBridge(bridge);
        TunnelDeps::setIdentity(identity);
        Platform::setProcessRunner(runner);
        Platform::setSystemProxy(proxy);
        TunnelDeps::setHttp(http);
        TunnelHooks h;
        h.logInfo = [this](const QString& t) { logs << QStringLiteral("I ") + t; };
        h.logWarn = [this](const QString& t) { logs << QStringLiteral("W ") + t; };
        // The two extra arguments are dropped; only the text is recorded.
        h.logError = [this](const QString& t, const QString&, const QString&) {
            logs << QStringLiteral("E ") + t;
        };
        h.debug = [this](const QString& t) { debugs << t; };
        h.toast = [this](const QString& t) { toasts << t; };
        // Each hook bumps its counter and appends to events, which keeps the order across hook
        // kinds.
        h.refreshHomeDeviceList = [this] {
            ++refreshes;
            events << QStringLiteral("refresh");
        };
        h.startVrekSync = [this] {
            ++vrekSyncs;
            events << QStringLiteral("vrekSync");
        };
        // Counts the logout and finishes at once, without suspending.
        h.logout = [this]() -> QCoro::Task<void> {
            ++logouts;
            events << QStringLiteral("logout");
            co_return;
        };
        // Fixed center URL, which runEngine hands on as base_url.
        h.centerBaseUrl = [] { return QStringLiteral("http://127.0.0.1:9"); };
        TunnelDeps::setHooks(std::move(h));
    }
    ~TunnelFixture() {
        // Undoes the installs in TunnelDeps and Platform and the forced system, so the next
        // fixture starts clean.
        TunnelDeps::reset();
        Platform::setProcessRunner(nullptr);
        Platform::setSystemProxy(nullptr);
        Os::resetCurrent();
    }

    // Builds a device record in the shape used by the engine's list and the stored own device.
    // Platform is "linux", lifetime is 0, and the subnets become a JSON array.
    static QJsonObject device(const QString& name, const QString& ip, const QString& pub,
                              const QStringList& subnets = {}, int exitNode = 0, const QString& exitIp = {}) {
        QJsonObject o{{"name", name},  {"ipaddress", ip},       {"platform", "linux"}, {"pubkey", pub},
                      {"lifetime", 0}, {"exit_node", exitNode}, {"exit_ip", exitIp}};
        o.insert("subnet_routes", QJsonArray::fromStringList(subnets));
        return o;
    }
    // Stores the device as compact JSON under deviceInfo.
    void setOwn(const QJsonObject& o) {
        Platform::preferences().setString(StorageKeys::deviceInfo,
                                          QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    }
    std::optional<QJsonObject> own() const {
        // Answers an empty optional when nothing is stored.
        const auto t = Platform::preferences().getString(StorageKeys::deviceInfo);
        if (!t)
            return std::nullopt;
        return QJsonDocument::fromJson(t->toUtf8()).object();
    }
    void setEngineDevices(const QJsonArray& list) {
        // Every later GET /config/devices answers this list.
        engine->replies[QStringLiteral("/config/devices")] = reply200(list);
    }
    // Stores the pairs as {"items":[{"key":...,"value":...}]} in compact JSON under
    // vrekCommonConfig.
    void setVrekConfig(const QList<QPair<QString, QString>>& items) {
        QJsonArray a;
        for (const auto& kv : items)
            a.append(QJsonObject{{"key", kv.first}, {"value", kv.second}});
        Platform::preferences().setString(
            StorageKeys::vrekCommonConfig,
            QString::fromUtf8(QJsonDocument(QJsonObject{{"items", a}}).toJson(QJsonDocument::Compact)));
    }
    void setVrekData(const QJsonObject& o) {
        // Stores the object as compact JSON under qivVrekConfig.
        Platform::preferences().setString(StorageKeys::qivVrekConfig,
                                          QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    }
    // Whole-line match, level prefix included.
    bool hasLog(const QString& line) const { return logs.contains(line); }
};
