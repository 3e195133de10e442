/*
 * Drives a debug screen whose buttons run bridge operations, engine set-up and local engine tests,
 * writing each answer or failure to the debug output. press hands a label to run, which dispatches
 * it through two tables of bridge calls and then a chain of named steps; each is a coroutine
 * started through Screens. Two values are kept between presses: the SDK version and the file
 * descriptor that getFd fetches and testWgInit later sends. Steps that touch members after an
 * await hold a QPointer to the controller and skip the update once it is gone.
 */
#include "app/debug/bridging_controller.h"

#include "app/base/platform/platform.h"
#include "app/base/stores/storage_utils.h"
#include "app/base/utils/loading.h"
#include "app/core/accounts/user_pub_key.h"
#include "app/core/controllers/team_controller.h"
#include "app/core/controllers/tunnel_deps.h"
#include "app/core/keys/device_keys.h"
#include "app/core/keys/master_key.h"
#include "app/data/net/http_utils.h"
#include "app/debug/debug_http.h"
#include "app/debug/debug_output.h"
#include "app/modules/screen_support.h"
#include "korvex/bridge/korvex.h"

#include <QElapsedTimer>
#include <QPointer>

#include <exception>
#include <functional>

namespace {

QString errorText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A bridge operation answering a text or a flag: "<label><answer>" to the debug output, a failure
// to the error output ("" as label writes nothing on success).
using TextCall = std::function<QCoro::Task<QString>()>;
using FlagCall = std::function<QCoro::Task<bool>()>;

// Any std::exception from the call is caught here, so a failing operation writes to the error
// output and never ends the screen's coroutine with an exception.
QCoro::Task<void> writeText(QString label, TextCall call) {
    try {
        const QString answer = co_await call();
        DebugOutput::print(label + answer);
    } catch (const std::exception& e) {
        DebugOutput::error(label + errorText(e));
    }
}

// The name is written before the answer, for example helperInstall: true, or helperInstall:
// followed by the error text.
QCoro::Task<void> writeFlag(QString name, FlagCall call) {
    try {
        const bool answer = co_await call();
        DebugOutput::print(name + QStringLiteral(": ") + flag(answer));
    } catch (const std::exception& e) {
        DebugOutput::error(name + QStringLiteral(": ") + errorText(e));
    }
}

} // namespace

BridgingController::BridgingController(QObject* parent) : QObject(parent) {}

// Each label must match a table entry or a branch of run exactly, since dispatch compares whole
// strings; testSetDevices has no branch.
QStringList BridgingController::buttons() {
    return {QStringLiteral("log"),
            QStringLiteral("dns"),
            QStringLiteral("ip route"),
            QStringLiteral("testNewEngine"),
            QStringLiteral("getFd"),
            QStringLiteral("testWgInit"),
            QStringLiteral("testWgStart"),
            QStringLiteral("testWgAll(new, init, start)"),
            QStringLiteral("testWgGetStatus"),
            QStringLiteral("testSetDNS"),
            QStringLiteral("testSetRouters"),
            QStringLiteral("testSetDevices"),
            QStringLiteral("testClose"),
            QStringLiteral("getTeamInfo"),
            QStringLiteral("getHelperStatus"),
            QStringLiteral("helperInstall"),
            QStringLiteral("helperUpdate"),
            QStringLiteral("helperUninstall"),
            QStringLiteral("helperUninstallByScript"),
            QStringLiteral("getGateway"),
            QStringLiteral("helperWhoami"),
            QStringLiteral("getIpSegment")};
}

void BridgingController::loadSdkVersion() {
    Screens::start(loadSdkVersionFlow());
}

QCoro::Task<void> BridgingController::loadSdkVersionFlow() {
    // The controller may be destroyed while the bridge call is pending; the guard checked below
    // keeps the member write and the signal off a deleted object.
    QPointer<BridgingController> self(this);
    QString version;
    bool answered = false;
    try {
        version = co_await Korvex::instance().getSdkVersion();
        answered = true;
    } catch (const std::exception& e) {
        DebugOutput::error(QStringLiteral("getSdkVersion: ") + errorText(e));
    }
    // On failure the previous version stays and no signal is sent.
    if (self && answered) {
        m_sdkVersion = version;
        emit sdkVersionChanged();
    }
}

void BridgingController::press(const QString& label) {
    Screens::start(run(label));
}

QCoro::Task<void> BridgingController::run(QString label) {
    // The bridge operations answering a text (written after their prefix) or a flag.
    struct TextOp {
        const char* label;
        const char* prefix;
        QCoro::Task<QString> (Korvex::*call)();
    };
    struct FlagOp {
        const char* label;
        QCoro::Task<bool> (Korvex::*call)();
    };
    // Static tables built once; each entry pairs a label with a member pointer called on the
    // bridge singleton.
    static const TextOp textOps[] = {{"log", "log:\n", &Korvex::getLog},
                                     {"dns", "dns:\n", &Korvex::getDns},
                                     {"ip route", "route:\n", &Korvex::getRoute},
                                     {"getHelperStatus", "helper status: ", &Korvex::getHelperStatus},
                                     {"getGateway", "getGateway: ", &Korvex::getGateway},
                                     {"helperWhoami", "helperWhoami: ", &Korvex::helperWhoami},
                                     {"getIpSegment", "ips: ", &Korvex::getIpSegment}};
    static const FlagOp flagOps[] = {{"helperInstall", &Korvex::helperInstall},
                                     {"helperUpdate", &Korvex::helperUpdate},
                                     {"helperUninstall", &Korvex::helperUninstall},
                                     {"helperUninstallByScript", &Korvex::helperUninstallByScript}};
    Korvex& k = Korvex::instance();
    TextCall text;
    FlagCall flagCall;
    QString prefix;
    // Labels are unique across both tables, so at most one of text and flagCall ends up set even
    // though the loops do not stop at a match.
    for (const TextOp& op : textOps)
        if (label == QLatin1String(op.label)) {
            text = [&k, call = op.call] { return (k.*call)(); };
            prefix = QString::fromLatin1(op.prefix);
        }
    for (const FlagOp& op : flagOps)
        if (label == QLatin1String(op.label))
            flagCall = [&k, call = op.call] { return (k.*call)(); };

    // Table operations are tried before the named steps, so a table label never reaches the
    // branches below.
    if (text) {
        co_await writeText(prefix, text);
    } else if (flagCall) {
        co_await writeFlag(label, flagCall);
    } else if (label == QLatin1String("testNewEngine")) {
        co_await testNewEngine();
    } else if (label == QLatin1String("getFd")) {
        co_await getFdStep();
    } else if (label == QLatin1String("testWgInit")) {
        co_await testWgInitStep();
    } else if (label == QLatin1String("testWgStart")) {
        co_await Http::testWgStart();
    } else if (label == QLatin1String("testWgAll(new, init, start)")) {
        co_await testWgAll();
    } else if (label == QLatin1String("testWgGetStatus")) {
        co_await Http::testWgGetStatus();
    } else if (label == QLatin1String("testSetDNS")) {
        co_await Http::testSetDNS();
    } else if (label == QLatin1String("testSetRouters")) {
        co_await Http::testSetRouters();
    } else if (label == QLatin1String("testClose")) {
        co_await Http::testClose();
    } else if (label == QLatin1String("getTeamInfo")) {
        co_await getTeamInfoStep();
    }
    // "testSetDevices" does nothing.
}

QCoro::Task<void> BridgingController::testNewEngine() {
    const QString label = QStringLiteral("newEngineResult:\n");
    try {
        // The stored port when one is set, else a fresh loopback port that getFreePort stores, so
        // later requests to the engine go to the same port.
        const int port = HttpUtils::getFreePort();
        const QString authKey = StorageUtils::getUUID(true);
        const KeyPair keys = co_await DeviceKeys::getDeviceKeyPair();
        const QString userkey = co_await Accounts::getUserPubKey();
        const QString masterKey = co_await Identity::masterGetMasterKey();
        const auto& centerBaseUrl = TunnelDeps::hooks().centerBaseUrl;
        // A missing center address hook fails the step through the catch below before the engine
        // is started.
        if (!centerBaseUrl)
            throw std::runtime_error("the center server's address is not installed");
        // Holds the device private key, the auth key and the master key: never written anywhere
        // but to the engine.
        EngineInfo info;
        info.port = port;
        info.userkey = userkey;
        info.devicePrivkey = keys.pri;
        info.authKey = authKey;
        info.baseUrl = centerBaseUrl();
        // The test engine starts on devnet with no connect configuration.
        info.netMode = ChainMode::devnet;
        info.masterKey = masterKey;
        const std::optional<ConnectConfig> noConfig;
        const QString answer = co_await Korvex::instance().runEngine(info, noConfig);
        DebugOutput::print(label + answer);
    } catch (const std::exception& e) {
        DebugOutput::error(label + errorText(e));
    }
}

QCoro::Task<void> BridgingController::getFdStep() {
    QPointer<BridgingController> self(this);
    try {
        // The descriptor is written to the output even when the controller is gone; only the
        // member write and the signal need it alive.
        const qint64 fd = co_await Korvex::instance().getFd();
        if (self) {
            m_fd = fd;
            emit fdChanged();
        }
        DebugOutput::print(QStringLiteral("getFd:\n") + QString::number(fd));
    } catch (const std::exception& e) {
        DebugOutput::error(QStringLiteral("getFd:\n") + errorText(e));
    }
}

QCoro::Task<void> BridgingController::testWgInitStep() {
    // Uses the descriptor of the last successful getFd, or whatever m_fd held before any getFd
    // ran.
    const qint64 fd = m_fd;
    DebugOutput::print(QStringLiteral("init_fd:\n") + QString::number(fd));
    co_await Http::testWgInit(fd);
}

QCoro::Task<void> BridgingController::testWgAll() {
    QPointer<BridgingController> self(this);
    co_await testNewEngine();
    bool waited = false;
    if (self)
        waited = co_await Platform::clock().sleep(3000, &m_sleeps);
    if (self && waited) {
        co_await getFdStep();
        // testWgInitStep reads m_fd, so it is skipped once the controller is gone, while
        // testWgStart touches no member and still runs.
        if (self)
            co_await testWgInitStep();
        co_await Http::testWgStart();
    }
}

QCoro::Task<void> BridgingController::getTeamInfoStep() {
    // The loading indicator is dismissed at the end on success and failure alike, since every
    // std::exception is caught before it.
    DismissLoading dismiss = showLoading();
    QElapsedTimer elapsed;
    elapsed.start();
    try {
        const std::optional<TeamInfo> info = co_await TeamController::getTeamInfo();
        // The map's devices are decrypted names and addresses; it carries no key.
        const QJsonValue json = info ? QJsonValue(info->toJson()) : QJsonValue(QJsonValue::Null);
        DebugOutput::print(QStringLiteral("--->team info:\n") + DebugOutput::indented(json));
    } catch (const std::exception& e) {
        DebugOutput::error(QStringLiteral("--->team info:\n") + errorText(e));
    }
    // The elapsed milliseconds cover the team-info fetch and the output formatting, and are
    // written on failure too.
    DebugOutput::print(QStringLiteral("-->t1: ") + QString::number(elapsed.elapsed()));
    co_await dismiss();
}
