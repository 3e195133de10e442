/*
 * Tests the channel-backed Korvex platform by wiring it through an in-process messenger pair to a
 * FakeNative, which records each call and answers from a table, and a FakeLibrary that takes the
 * Windows engine-library calls. init builds a fresh pair, native side, library and bridge for
 * every test and selects Android. cleanup undoes that in reverse order. Data-driven tests drive
 * each bridge method through callByName and compare the arguments in their codec round-trip form.
 * The rest cover error paths, OS-specific shortcuts, incoming native calls turned into signals,
 * registration parsing and the facade that forwards to the installed instance.
 */
#include "app/base/platform/os_kind.h"
#include "korvex/bridge/korvex.h"
#include "korvex/bridge/korvex_error.h"
#include "korvex/bridge/method_channel_korvex.h"
#include "korvex/bridge/standard_message_codec.h"
#include "task_wait.h"
#include "test_env.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

namespace {

// A native side on the other end of the messenger: records every call and answers from a table.
struct FakeNative {
    // The handler appends the call before anything else, so failing calls are counted too. A
    // method with no table entry throws MissingPluginException. A map answer holding "__error"
    // becomes a PlatformException with code "native_error" and that text. Any other answer is
    // returned as stored.
    explicit FakeNative(BinaryMessenger* messenger) : channel(QStringLiteral("korvex"), messenger) {
        channel.setMethodCallHandler([this](MethodCall call) -> QCoro::Task<QVariant> {
            calls.append(call);
            // The check uses contains rather than the value, so a stored empty QVariant still
            // counts as implemented; the "bool answered with nothing" row depends on this.
            if (!answers.contains(call.method))
                throw MissingPluginException(call.method, QStringLiteral("korvex"));
            const QVariant answer = answers.value(call.method);
            if (answer.typeId() == QMetaType::QVariantMap &&
                answer.toMap().contains(QStringLiteral("__error")))
                throw PlatformException(QStringLiteral("native_error"),
                                        answer.toMap().value("__error").toString());
            co_return answer;
        });
    }
    MethodChannel channel;
    QList<MethodCall> calls;
    QHash<QString, QVariant> answers;
};

// runArgs grows with each call, so tests can count engine runs. registerArgs is replaced on each
// call and keeps only the last key, signed JSON and base URL.
struct FakeLibrary : EngineLibrary {
    QStringList runArgs;
    QStringList registerArgs;
    QString runAnswer;
    QString registerAnswer;
    QString runEngine(const QString& json) override {
        runArgs.append(json);
        return runAnswer;
    }
    QString registerDevice(const QString& key, const QString& signedJson, const QString& baseUrl) override {
        registerArgs = {key, signedJson, baseUrl};
        return registerAnswer;
    }
};

EngineInfo sampleInfo() {
    EngineInfo info;
    info.port = 41000;
    info.userkey = QStringLiteral("02aa");
    // "11" repeated 32 times gives a 64-character hex text.
    info.devicePrivkey = QStringLiteral("11").repeated(32);
    info.authKey = QStringLiteral("6f1c1f44-2d4b-4a8c-9c7e-1b2d3c4d5e6f");
    info.baseUrl = QStringLiteral("http://127.0.0.1:8081");
    info.masterKey = QStringLiteral("bWFzdGVy");
    return info;
}

ConnectConfig sampleConfig() {
    ConnectConfig c;
    c.allowIp = QStringLiteral("100.64.0.2/32");
    c.dns = {QStringLiteral("100.100.100.100")};
    c.isFullRouting = true;
    c.subnetRoutes = {QStringLiteral("192.168.8.0/24")};
    return c;
}

// A value as it arrives over the channel (the codec's canonical form).
QVariant wire(const QVariant& v) {
    // Encoding and then decoding gives expected values the form the native side actually receives,
    // so they compare equal to the recorded arguments rather than to the form they were built in.
    return StandardMessageCodec::decode(StandardMessageCodec::encode(v));
}

using TestWait::run;

} // namespace

class TestBridge : public QObject {
    Q_OBJECT

    std::unique_ptr<InProcessMessengerPair> pair;
    std::unique_ptr<FakeNative> native;
    std::shared_ptr<FakeLibrary> library;
    std::shared_ptr<MethodChannelKorvex> bridge;

private slots:
    // Each test starts from new objects. The bridge is bound to the first messenger and the fake
    // native side to the second.
    void init() {
        pair = std::make_unique<InProcessMessengerPair>();
        native = std::make_unique<FakeNative>(&pair->second());
        library = std::make_shared<FakeLibrary>();
        MethodChannelKorvex::Settings s;
        s.centerBaseUrl = [] { return QStringLiteral("http://center.test"); };
        s.supportDir = [] { return QStringLiteral("C:/Users/u/AppData/Roaming/Plovera"); };
        // The lambda captures the shared_ptr by value, so the library stays alive for as long as
        // the settings hold the lambda.
        s.engineLibrary = [lib = library]() -> EngineLibrary& { return *lib; };
        bridge = std::make_shared<MethodChannelKorvex>(&pair->first(), s);
        // Android is the default, so every operation goes over the channel; tests that need
        // another OS switch it themselves.
        Os::setCurrent(OsKind::Android);
    }
    // The bridge and the native side hold pointers to the pair's messengers, so both are destroyed
    // before the pair.
    void cleanup() {
        Os::resetCurrent();
        bridge.reset();
        native.reset();
        pair.reset();
    }

    // Every channel operation: method name, argument and answer as the native side sees them.
    void operations_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QVariant>("expectedArgs");
        QTest::addColumn<QVariant>("expectedResult");
        // connect and updateTun are expected to send this map as their only argument.
        const QVariantMap config = sampleConfig().toJson().toVariantMap();
        QTest::newRow("connect") << "connect" << QVariant(true) << QVariant(config) << QVariant(true);
        QTest::newRow("disconnect") << "disconnect" << QVariant(false) << QVariant() << QVariant(false);
        QTest::newRow("updateTun") << "updateTun" << QVariant(true) << QVariant(config) << QVariant(true);
        // The expected result is a qlonglong because callByName widens getFd's result.
        QTest::newRow("getFd int32") << "getFd" << QVariant(12) << QVariant() << QVariant(qlonglong(12));
        // 1 << 33 is 8589934592, beyond 32 bits, so this row checks that a 64-bit descriptor
        // survives the codec.
        QTest::newRow("getFd int64") << "getFd" << QVariant(qlonglong(1) << 33) << QVariant()
                                     << QVariant(qlonglong(1) << 33);
        QTest::newRow("getGateway") << "getGateway" << QVariant(QStringLiteral("192.168.1.1")) << QVariant()
                                    << QVariant(QStringLiteral("192.168.1.1"));
        // callByName passes the gateway first and the route second, yet the native side must
        // receive a map keyed by name.
        QTest::newRow("routeAdd") << "routeAdd" << QVariant(true)
                                  << QVariant(
                                         QVariantMap{{"route", "8.8.8.8/32"}, {"gateway", "192.168.1.1"}})
                                  << QVariant(true);
        QTest::newRow("routeDelete") << "routeDelete" << QVariant(true)
                                     << QVariant(QStringLiteral("8.8.8.8/32")) << QVariant(true);
        // getIpSegment sends an empty string, not a null argument.
        QTest::newRow("getIpSegment")
            << "getIpSegment" << QVariant(QStringLiteral("100.64.0.0/10"))
            << QVariant(QString(QLatin1String(""))) << QVariant(QStringLiteral("100.64.0.0/10"));
        QTest::newRow("getLogFile") << "getLogFile" << QVariant(QStringLiteral("/data/brevox.txt"))
                                    << QVariant() << QVariant(QStringLiteral("/data/brevox.txt"));
        // These methods share one shape: no argument and a text answer returned unchanged.
        for (const char* m :
             {"getSdkVersion", "getRoute", "getDns", "getLog", "getHelperStatus", "helperWhoami"})
            QTest::newRow(m) << m << QVariant(QStringLiteral("text")) << QVariant()
                             << QVariant(QStringLiteral("text"));
        for (const char* m : {"exitApp", "helperInstall", "helperUninstall", "helperUpdate"})
            QTest::newRow(m) << m << QVariant(true) << QVariant() << QVariant(true);
        // callByName passes nothing, yet the native side must receive "reset_helper" as the
        // argument.
        QTest::newRow("helperUninstallByScript")
            << "helperUninstallByScript" << QVariant(true) << QVariant(QStringLiteral("reset_helper"))
            << QVariant(true);
    }
    // Each row checks four things: exactly one native call, its method name, its arguments in wire
    // form, and the typed result.
    void operations() {
        QFETCH(QString, method);
        QFETCH(QVariant, answer);
        QFETCH(QVariant, expectedArgs);
        QFETCH(QVariant, expectedResult);
        native->answers.insert(method, answer);
        const QVariant result = run(callByName(method));
        QCOMPARE(native->calls.size(), 1);
        QCOMPARE(native->calls.at(0).method, method);
        QCOMPARE(native->calls.at(0).arguments, wire(expectedArgs));
        QCOMPARE(result, expectedResult);
    }

    // An answer of another type, an error envelope or a missing method fails in the caller.
    void failures_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("implemented");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bool answered with text")
            << "connect" << QVariant(QStringLiteral("yes")) << true << "instead of a bool";
        // The stored empty QVariant counts as an answer, so the failure comes from the bool check,
        // not from a missing method.
        QTest::newRow("bool answered with nothing") << "disconnect" << QVariant() << true << "nothing";
        QTest::newRow("text answered with int") << "getGateway" << QVariant(1) << true << "instead of a text";
        QTest::newRow("int answered with text")
            << "getFd" << QVariant(QStringLiteral("3")) << true << "instead of an integer";
        // An integral float such as 3.0 is still rejected where an integer is expected.
        QTest::newRow("integer answered with float")
            << "getFd" << QVariant(3.0) << true << "instead of an integer";
        QTest::newRow("error envelope")
            << "getDns" << QVariant(QVariantMap{{"__error", "dns broken"}}) << true << "dns broken";
        // With no table entry FakeNative throws MissingPluginException. The catch below takes it
        // as a KorvexError, as it does the PlatformException from the error envelope.
        QTest::newRow("not implemented") << "getRoute" << QVariant() << false
                                         << "No implementation found for method getRoute on channel korvex";
    }
    // Every row must throw a KorvexError whose message contains the expected text. Returning
    // normally reaches QFAIL.
    void failures() {
        QFETCH(QString, method);
        QFETCH(QVariant, answer);
        QFETCH(bool, implemented);
        QFETCH(QString, expected);
        if (implemented)
            native->answers.insert(method, answer);
        try {
            run(callByName(method));
            QFAIL("no error");
        } catch (const KorvexError& e) {
            QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
        }
    }

    // A reply that is empty or not an envelope is an error in the caller, never a crash.
    void rawReplies_data() {
        // These rows send raw reply bytes, bypassing FakeNative's codec. An empty reply is
        // reported like an unimplemented method.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty reply") << QByteArray() << "No implementation found for method getDns";
        QTest::newRow("unknown envelope") << QByteArray("\x05", 1) << "Malformed envelope";
        QTest::newRow("truncated value") << QByteArray::fromHex("00070961 62") << "truncated string";
    }
    void rawReplies() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, expected);
        // Any message on the "korvex" channel gets back the fixed bytes of the row.
        pair->second().setMessageHandler(
            QStringLiteral("korvex"), [reply](QByteArray) -> QCoro::Task<BinaryReply> { co_return reply; });
        try {
            run(bridge->getDns());
            QFAIL("no error");
        } catch (const KorvexError& e) {
            QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
        }
    }

    // A malformed call from the other side is answered with an error envelope.
    void malformedCallIsAnsweredWithAnError() {
        // initialize comes first because only then does the bridge accept calls from the native
        // side, as nativeCallsReachTheStreams shows. The bytes sent next must come back as an
        // error envelope, and decoding that envelope throws.
        native->answers.insert(QStringLiteral("initialize"), true);
        run(bridge->initialize());
        const BinaryReply reply =
            run(pair->second().send(QStringLiteral("korvex"), QByteArray::fromHex("07056162")));
        QVERIFY(reply.has_value());
        QVERIFY_THROWS_EXCEPTION(PlatformException, StandardMethodCodec::decodeEnvelope(*reply));
    }

    void runEngineSendsTheEngineInfo() {
        // An empty text answer means the engine started. Without a config, the arguments are the
        // engine info map alone.
        native->answers.insert(QStringLiteral("newEngine"), QString());
        QCOMPARE(run(bridge->runEngine(sampleInfo(), std::nullopt)), QString());
        QCOMPARE(native->calls.at(0).method, QStringLiteral("newEngine"));
        QCOMPARE(native->calls.at(0).arguments, wire(sampleInfo().toJson().toVariantMap()));

        native->answers.insert(QStringLiteral("newEngine"), QStringLiteral("port in use"));
        // With a config the same map gains a "vConfig" entry, and any non-empty answer text comes
        // back to the caller unchanged.
        QCOMPARE(run(bridge->runEngine(sampleInfo(), sampleConfig())), QStringLiteral("port in use"));
        QVariantMap expected = sampleInfo().toJson().toVariantMap();
        expected.insert(QStringLiteral("vConfig"), sampleConfig().toJson().toVariantMap());
        QCOMPARE(native->calls.at(1).arguments, wire(expected));
        // On Android the library is never used for running the engine.
        QVERIFY(library->runArgs.isEmpty());
    }

    void registerDeviceOverTheChannel() {
        const UserSigned s{QStringLiteral("02bb"), QStringLiteral("c2ln"), QStringLiteral("cGF5")};
        // The raw JSON answer text is returned as is, without being parsed.
        native->answers.insert(QStringLiteral("registerDevice"), QStringLiteral("{\"code\":200}"));
        QCOMPARE(run(bridge->registerDevice(s, QStringLiteral("ab"))), QStringLiteral("{\"code\":200}"));
        const QVariantMap args = native->calls.at(0).arguments.toMap();
        QCOMPARE(args.value("params"), wire(s.toJson().toVariantMap()));
        QCOMPARE(args.value("devicePrivkey").toString(), QStringLiteral("ab"));
        // baseUrl comes from the centerBaseUrl setting, not from the caller.
        QCOMPARE(args.value("baseUrl").toString(), QStringLiteral("http://center.test"));
    }

    // Windows keeps its paths off the channel.
    void windowsShortCuts() {
        // On Windows, initialize answers false without the channel. The log file path is
        // supportDir plus "brevox.txt" in native separators.
        Os::setCurrent(OsKind::Windows);
        QCOMPARE(run(bridge->initialize()), false);
        QCOMPARE(run(bridge->getLogFile()),
                 QDir::toNativeSeparators(QStringLiteral("C:/Users/u/AppData/Roaming/Plovera/brevox.txt")));

        // runEngine goes to the library with the info as JSON text, with logFile filled in from
        // the same support directory.
        library->runAnswer = QStringLiteral("");
        QCOMPARE(run(bridge->runEngine(sampleInfo(), std::nullopt)), QString());
        QCOMPARE(library->runArgs.size(), 1);
        EngineInfo withLog = sampleInfo();
        withLog.logFile =
            QDir::toNativeSeparators(QStringLiteral("C:/Users/u/AppData/Roaming/Plovera/brevox.txt"));
        QCOMPARE(library->runArgs.at(0), QString::fromUtf8(withLog.toJsonText()));

        const UserSigned s{QStringLiteral("02bb"), QStringLiteral("c2ln"), QStringLiteral("cGF5")};
        // registerDevice hands the library the device key first, then the signed JSON text, then
        // the center URL, and returns the library's text unchanged. The channel sees none of these
        // calls.
        library->registerAnswer = QStringLiteral("{\"code\":500,\"msg\":\"full\"}");
        QCOMPARE(run(bridge->registerDevice(s, QStringLiteral("ab"))), library->registerAnswer);
        QCOMPARE(library->registerArgs, (QStringList{QStringLiteral("ab"), QString::fromUtf8(s.toJsonText()),
                                                     QStringLiteral("http://center.test")}));
        QVERIFY(native->calls.isEmpty());

        // Other methods still reach the channel (and fail there when not implemented).
        QVERIFY_THROWS_EXCEPTION(MissingPluginException, run(bridge->getIpSegment()));
        QCOMPARE(native->calls.size(), 1);
    }

    // helperKill answers true without touching the channel on every OS in this list.
    // helperKillGoesToTheChannelOnMacOS covers macOS.
    void helperKillAnswersTrueOffMacOS_data() {
        QTest::addColumn<OsKind>("os");
        QTest::newRow("windows") << OsKind::Windows;
        QTest::newRow("linux") << OsKind::Linux;
        QTest::newRow("android") << OsKind::Android;
        QTest::newRow("ios") << OsKind::IOS;
    }
    void helperKillAnswersTrueOffMacOS() {
        QFETCH(OsKind, os);
        Os::setCurrent(os);
        QCOMPARE(run(bridge->helperKill()), true);
        QVERIFY(native->calls.isEmpty());
    }
    void helperKillGoesToTheChannelOnMacOS() {
        Os::setCurrent(OsKind::MacOS);
        // On macOS the native answer is passed through, so false comes back.
        native->answers.insert(QStringLiteral("helperKill"), false);
        QCOMPARE(run(bridge->helperKill()), false);
        QCOMPARE(native->calls.size(), 1);
    }

    // After initialize, native calls reach the streams in order; unknown ones are answered with nothing.
    void nativeCallsReachTheStreams() {
        // Before initialize the bridge has no handler, so a call from the native side fails there
        // with MissingPluginException.
        QSignalSpy state(bridge.get(), &KorvexPlatform::stateChanged);
        QSignalSpy events(bridge.get(), &KorvexPlatform::appEvent);
        // Before initialize nothing is received.
        QVERIFY_THROWS_EXCEPTION(MissingPluginException,
                                 run(native->channel.invokeMethod("onStateChange", 2)));

        native->answers.insert(QStringLiteral("initialize"), true);
        QCOMPARE(run(bridge->initialize()), true);
        // Each onStateChange returns a null value and emits stateChanged with its integer; the spy
        // checks below confirm they arrive in sending order.
        for (int v : {2, 7, 4})
            QCOMPARE(run(native->channel.invokeMethod("onStateChange", v)), QVariant());
        run(native->channel.invokeMethod("onAppEvent", QStringLiteral("quit")));
        // A method the bridge does not know gets a null answer, not an error.
        QCOMPARE(run(native->channel.invokeMethod("somethingElse", 1)), QVariant());
        QCOMPARE(state.size(), 3);
        QCOMPARE(state.at(0).at(0).toInt(), 2);
        QCOMPARE(state.at(1).at(0).toInt(), 7);
        QCOMPARE(state.at(2).at(0).toInt(), 4);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.at(0).at(0).toString(), QStringLiteral("quit"));
    }

    void registrationAnswers_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("hasDevice");
        // Only valid answers with a device carry a data object whose fields all parse; the
        // device's pubkey is checked below.
        QTest::newRow("with device")
            << R"({"code":200,"msg":"ok","data":{"name":"n","ipaddress":"100.64.0.2/32",
            "platform":"linux","pubkey":"02cc","lifetime":0}})"
            << true << true;
        // A missing or null data member still parses, with data left empty.
        QTest::newRow("data absent") << R"({"code":200})" << true << false;
        QTest::newRow("data null") << R"({"code":200,"msg":null,"data":null})" << true << false;
        // Text that is not JSON, a top-level array, a missing code or a device field of the wrong
        // type all throw KorvexError.
        QTest::newRow("not JSON") << "oops" << false << false;
        QTest::newRow("JSON array") << "[1]" << false << false;
        QTest::newRow("no code") << R"({"msg":"x"})" << false << false;
        QTest::newRow("bad device") << R"({"code":200,"data":{"name":1}})" << false << false;
    }
    void registrationAnswers() {
        QFETCH(QString, answer);
        QFETCH(bool, valid);
        QFETCH(bool, hasDevice);
        if (!valid) {
            QVERIFY_THROWS_EXCEPTION(KorvexError, Korvex::parseRegistration(answer));
            return;
        }
        const BaseReponse<TeamDevice> r = Korvex::parseRegistration(answer);
        QCOMPARE(r.code, 200);
        QCOMPARE(r.data.has_value(), hasDevice);
        if (hasDevice)
            QCOMPARE(r.data->pubkey, QStringLiteral("02cc"));
    }

    // The facade forwards to the installed implementation and carries its streams over.
    void facadeForwardsToTheInstalledPlatform() {
        // The facade forwards calls to the installed platform and re-emits its stateChanged
        // signal.
        KorvexPlatform::setInstance(bridge);
        QSignalSpy state(&Korvex::instance(), &Korvex::stateChanged);
        native->answers.insert(QStringLiteral("initialize"), true);
        native->answers.insert(QStringLiteral("registerDevice"),
                               QStringLiteral("{\"code\":201,\"msg\":\"dup\"}"));
        QCOMPARE(run(Korvex::instance().initialize()), true);
        run(native->channel.invokeMethod("onStateChange", 2));
        QCOMPARE(state.size(), 1);
        const auto r = run(Korvex::instance().registerDevice(UserSigned{"u", "s", "p"}, QStringLiteral("k")));
        // The code and msg of the answer text reach the caller as parsed fields.
        QCOMPARE(r.code, 201);
        QCOMPARE(r.msg.value_or(QString()), QStringLiteral("dup"));

        // A new implementation takes over the streams.
        auto other = std::make_shared<MethodChannelKorvex>(&pair->first());
        // Installing another instance moves the facade's signal connections to it. The 4 is heard
        // and the 9 from the old bridge is not, so the spy holds two entries.
        KorvexPlatform::setInstance(other);
        emit other->stateChanged(4);
        emit bridge->stateChanged(9); // the old one is no longer heard
        QCOMPARE(state.size(), 2);
        QCOMPARE(state.at(1).at(0).toInt(), 4);
        // Operations an implementation leaves out fail with a readable text.
        struct Partial : KorvexPlatform {
            // Partial overrides nothing, so every operation falls back to the base class, which
            // throws KorvexError naming the method.
            Partial() : KorvexPlatform(token()) {}
        };
        KorvexPlatform::setInstance(std::make_shared<Partial>());
        try {
            run(Korvex::instance().getFd());
            QFAIL("no error");
        } catch (const KorvexError& e) {
            QCOMPARE(e.message(), QStringLiteral("getFd() has not been implemented."));
        }
        // Reinstalling the bridge keeps the Partial instance from staying installed after this
        // test.
        KorvexPlatform::setInstance(bridge);
    }

private:
    // Maps a row's method name to the typed bridge call with fixed arguments and widens the result
    // to QVariant. connect and updateTun use sampleConfig, which matches the expected argument map
    // in operations_data. A name with no branch throws std::logic_error.
    QCoro::Task<QVariant> callByName(const QString& m) {
        auto& b = *bridge;
        const ConnectConfig c = sampleConfig();
        if (m == "connect")
            co_return co_await b.connect(c);
        if (m == "disconnect")
            co_return co_await b.disconnect();
        if (m == "updateTun")
            co_return co_await b.updateTun(c);
        if (m == "getFd")
            co_return static_cast<qlonglong>(co_await b.getFd());
        if (m == "getGateway")
            co_return co_await b.getGateway();
        if (m == "routeAdd")
            co_return co_await b.routeAdd(QStringLiteral("192.168.1.1"), QStringLiteral("8.8.8.8/32"));
        if (m == "routeDelete")
            co_return co_await b.routeDelete(QStringLiteral("8.8.8.8/32"));
        if (m == "getIpSegment")
            co_return co_await b.getIpSegment();
        if (m == "getLogFile")
            co_return co_await b.getLogFile();
        if (m == "getSdkVersion")
            co_return co_await b.getSdkVersion();
        if (m == "getRoute")
            co_return co_await b.getRoute();
        if (m == "getDns")
            co_return co_await b.getDns();
        if (m == "getLog")
            co_return co_await b.getLog();
        if (m == "getHelperStatus")
            co_return co_await b.getHelperStatus();
        if (m == "helperWhoami")
            co_return co_await b.helperWhoami();
        if (m == "exitApp")
            co_return co_await b.exitApp();
        if (m == "helperInstall")
            co_return co_await b.helperInstall();
        if (m == "helperUninstall")
            co_return co_await b.helperUninstall();
        if (m == "helperUpdate")
            co_return co_await b.helperUpdate();
        if (m == "helperUninstallByScript")
            co_return co_await b.helperUninstallByScript();
        throw std::logic_error("unknown method in test");
    }
};

PLOVERA_TEST_MAIN(TestBridge)
#include "test_bridge.moc"
