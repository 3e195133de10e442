// The bytes that the Windows plugin library must speak, produced by the application's own codec:
// every call the engine bridge sends, a few more calls around "getPlatformVersion", malformed
// messages, and values of every type. The expected answers come from the application's method
// channel answering as the Windows side should (only "getPlatformVersion"). The file is read by
// the plugin's host test under wine, which compares the library's answers byte for byte.
#include "app/base/platform/os_kind.h"
#include "korvex/bridge/korvex_error.h"
#include "korvex/bridge/method_channel.h"
#include "korvex/bridge/method_channel_korvex.h"
#include "korvex/bridge/standard_message_codec.h"
#include "korvex/bridge/standard_method_codec.h"
#include "task_wait.h"
#include "test_env.h"

#include <QFile>
#include <QtTest>

#include <functional>
#include <limits>

namespace {

// Records what the bridge sends and answers nothing, as a side without a handler would.
struct RecordingMessenger : BinaryMessenger {
    // Every message passed to send, in order; bridgeCalls clears it before each operation.
    QList<QByteArray> sent;
    QCoro::Task<BinaryReply> send(QString, QByteArray message) override {
        sent.append(message);
        // An absent reply, the same answer a side without a handler gives, whatever the bridge
        // sent.
        co_return std::nullopt;
    }
    // Registrations are dropped: nothing ever arrives from the other side in these tests.
    void setMessageHandler(const QString&, BinaryMessageHandler) override {}
};

// Given to the bridge for operations it does not send over the channel; both calls answer empty
// text.
struct NoLibrary : EngineLibrary {
    QString runEngine(const QString&) override { return {}; }
    QString registerDevice(const QString&, const QString&, const QString&) override { return {}; }
};

// The application's channel answering as the Windows side answers: "getPlatformVersion" with
// `version`, anything else not implemented. Answers the reply bytes ("" for no reply).
QByteArray windowsSideReply(const QByteArray& message, const QString& version) {
    // A message sent through the first messenger reaches the handler registered on the second.
    InProcessMessengerPair pair;
    MethodChannel side(QStringLiteral("korvex"), &pair.second());
    side.setMethodCallHandler([version](MethodCall call) -> QCoro::Task<QVariant> {
        // The throw leaves the caller with no reply, which becomes empty bytes below; the tests
        // use that emptiness as "not implemented".
        if (call.method != QLatin1String("getPlatformVersion"))
            throw MissingPluginException(call.method, QStringLiteral("korvex"));
        co_return version;
    });
    // Drives the send coroutine in a nested event loop until its reply is there.
    const BinaryReply reply = TestWait::run(pair.first().send(QStringLiteral("korvex"), message));
    return reply.value_or(QByteArray());
}

// The first text is the answer used for every other call; the last ends in a space.
const QStringList kVersionTexts{QStringLiteral("Windows 10+"), QStringLiteral("Windows 8"),
                                QStringLiteral("Windows 7"), QStringLiteral("Windows ")};

// Fixed values for every field, so the recorded bytes are the same on each run.
EngineInfo sampleInfo() {
    EngineInfo info;
    info.port = 41000;
    info.userkey = QStringLiteral("02") + QStringLiteral("ab").repeated(32);
    info.devicePrivkey = QStringLiteral("11").repeated(32);
    info.authKey = QStringLiteral("6f1c1f44-2d4b-4a8c-9c7e-1b2d3c4d5e6f");
    info.baseUrl = QStringLiteral("http://127.0.0.1:8081");
    info.masterKey = QStringLiteral("bWNepOSwGXhkgIIaFiS5iHFcnFAdbP==");
    info.deny = {QStringLiteral("10.0.0.0/8")};
    return info;
}

// Full routing with one subnet route, one excluded route and two DNS servers.
ConnectConfig sampleConfig() {
    ConnectConfig c;
    c.allowIp = QStringLiteral("100.64.0.2/32");
    c.dns = {QStringLiteral("100.100.100.100"), QStringLiteral("8.8.8.8")};
    c.isFullRouting = true;
    c.subnetRoutes = {QStringLiteral("192.168.8.0/24")};
    c.excludeRoutes = {QStringLiteral("203.0.113.7/32")};
    return c;
}

// Values of every type the codec carries, at the sizes and offsets where its rules change.
QList<QPair<QString, QVariant>> sampleValues() {
    // Keys of integer, null and string type, which a QVariantMap, keyed by QString, could not
    // hold.
    const CodecMap anyKeys{{1, QStringLiteral("one")}, {QVariant(), true}, {QStringLiteral("k"), 2.5}};
    // Each label names a value line in the file and is also a key of the argument map in
    // versionCalls, so labels must stay distinct or later values replace earlier ones.
    return {
        {"null", QVariant()},
        {"booleans", QVariantList{true, false}},
        {"int32 limits",
         QVariantList{std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()}},
        {"int64 limits",
         QVariantList{std::numeric_limits<qlonglong>::min(), std::numeric_limits<qlonglong>::max()}},
        {"float64 at every offset",
         QVariantList{1.5, QStringLiteral("a"), -0.0, QStringLiteral("bc"), 1e300}},
        {"utf-8 text", QStringLiteral("Plovera \u4e2d\u6587 \u00e9 \U0001F600")},
        {"253-byte text", QString(253, QLatin1Char('x'))},
        {"254-byte text", QString(254, QLatin1Char('y'))},
        {"65536-byte bytes", QByteArray(65536, '\x5a')},
        {"typed lists",
         QVariantList{QStringLiteral("q"), QVariant::fromValue(QList<qint32>{1, -2, 3}),
                      QByteArray("\x01", 1), QVariant::fromValue(QList<qint64>{qlonglong(1) << 40, -1}),
                      QVariant::fromValue(QList<float>{0.25f, -8.0f}),
                      QVariant::fromValue(QList<double>{3.0, -1e-300}),
                      QVariant::fromValue(QList<double>())}},
        {"map with any keys", QVariant::fromValue(anyKeys)},
        {"engine info", sampleInfo().toJson().toVariantMap()},
        {"nested", QVariantMap{{"a", QVariantList{QVariantMap{{"b", QVariantList{QVariantList{}}}}}}}},
    };
}

// Lowercase hex, two characters per byte, so the bytes 0x01 0xff give "01ff".
QString hex(const QByteArray& b) {
    return QString::fromLatin1(b.toHex());
}

} // namespace

// QtTest runs the private slots in declaration order; each appends to `lines`, and writeFile must
// stay last to write all of them.
class TestPluginVectors : public QObject {
    Q_OBJECT

    QStringList lines;
    // Counts call lines from every slot, though only bridgeCalls checks it, after its own calls.
    int callCount = 0;

    // One tab-separated line: "call", the label, the message in hex and the expected answer, "-"
    // for none or "version"; a label must therefore hold no tab or newline.
    void addCall(const QString& label, const QByteArray& message, const QString& expected) {
        lines.append(QStringLiteral("call\t%1\t%2\t%3").arg(label, hex(message), expected));
        ++callCount;
    }

private slots:
    // bridgeCalls changes the process-wide system kind; this restores it before the next slot.
    void cleanup() { Os::resetCurrent(); }

    // Every call the engine bridge can send: the Windows side answers each as not implemented.
    void bridgeCalls() {
        RecordingMessenger messenger;
        NoLibrary library;
        MethodChannelKorvex::Settings s;
        s.centerBaseUrl = [] { return QStringLiteral("http://127.0.0.1:8081"); };
        s.supportDir = [] { return QStringLiteral("C:/Users/u/AppData/Roaming/Plovera"); };
        // `library` is declared before `bridge`, so it outlives the reference this returns.
        s.engineLibrary = [&library]() -> EngineLibrary& { return library; };
        MethodChannelKorvex bridge(&messenger, s);
        UserSigned signedPayload{QStringLiteral("02ab"), QStringLiteral("c2lnbg=="), QStringLiteral("cGF5")};

        // Each entry runs one bridge method and waits for its outcome; only the bytes it sends
        // matter here, not its error.
        const QList<QPair<QString, std::function<void()>>> operations{
            {"initialize", [&] { TestWait::errorOf(bridge.initialize()); }},
            {"newEngine", [&] { TestWait::errorOf(bridge.runEngine(sampleInfo(), std::nullopt)); }},
            {"newEngine with vConfig",
             [&] { TestWait::errorOf(bridge.runEngine(sampleInfo(), sampleConfig())); }},
            {"registerDevice",
             [&] { TestWait::errorOf(bridge.registerDevice(signedPayload, QStringLiteral("11"))); }},
            {"connect", [&] { TestWait::errorOf(bridge.connect(sampleConfig())); }},
            {"disconnect", [&] { TestWait::errorOf(bridge.disconnect()); }},
            {"updateTun", [&] { TestWait::errorOf(bridge.updateTun(sampleConfig())); }},
            {"getFd", [&] { TestWait::errorOf(bridge.getFd()); }},
            {"getGateway", [&] { TestWait::errorOf(bridge.getGateway()); }},
            {"routeAdd", [&] { TestWait::errorOf(bridge.routeAdd("192.168.1.1", "203.0.113.7/32")); }},
            {"routeDelete", [&] { TestWait::errorOf(bridge.routeDelete("203.0.113.7/32")); }},
            {"getIpSegment", [&] { TestWait::errorOf(bridge.getIpSegment()); }},
            {"getLogFile", [&] { TestWait::errorOf(bridge.getLogFile()); }},
            {"getSdkVersion", [&] { TestWait::errorOf(bridge.getSdkVersion()); }},
            {"getRoute", [&] { TestWait::errorOf(bridge.getRoute()); }},
            {"getDns", [&] { TestWait::errorOf(bridge.getDns()); }},
            {"getLog", [&] { TestWait::errorOf(bridge.getLog()); }},
            {"exitApp", [&] { TestWait::errorOf(bridge.exitApp()); }},
            {"helperInstall", [&] { TestWait::errorOf(bridge.helperInstall()); }},
            {"helperUninstall", [&] { TestWait::errorOf(bridge.helperUninstall()); }},
            {"helperUpdate", [&] { TestWait::errorOf(bridge.helperUpdate()); }},
            {"helperUninstallByScript", [&] { TestWait::errorOf(bridge.helperUninstallByScript()); }},
            {"helperKill", [&] { TestWait::errorOf(bridge.helperKill()); }},
            {"getHelperStatus", [&] { TestWait::errorOf(bridge.getHelperStatus()); }},
            {"helperWhoami", [&] { TestWait::errorOf(bridge.helperWhoami()); }},
        };
        // macOS sends every operation over the channel, Android the engine start and registration too.
        for (OsKind os : {OsKind::MacOS, OsKind::Android}) {
            // The bridge decides per system whether an operation goes over the channel, so an
            // operation sent on both systems gives two lines with the same label.
            Os::setCurrent(os);
            for (const auto& [label, run] : operations) {
                messenger.sent.clear();
                run();
                // An operation this system serves without the channel leaves no message and no
                // line.
                if (messenger.sent.isEmpty())
                    continue;
                // Each operation that uses the channel must send exactly one message.
                QCOMPARE(messenger.sent.size(), 1);
                const QByteArray message = messenger.sent.first();
                // No bridge call is named "getPlatformVersion", so the Windows side answers each
                // with no reply.
                QCOMPARE(windowsSideReply(message, kVersionTexts.first()), QByteArray());
                addCall(label, message, QStringLiteral("-"));
            }
        }
        // The list holds 25 operations, so this fails if fewer calls are recorded across both
        // systems than there are operations.
        QVERIFY(callCount >= 25);
    }

    // "getPlatformVersion" exactly, with or without arguments; names around it are not implemented.
    void versionCalls() {
        // Each version text is checked by decoding the reply back to it, and gets its own
        // "version" line with the text's UTF-8 bytes and the reply, both in hex.
        for (const QString& text : kVersionTexts) {
            const QByteArray reply = windowsSideReply(
                StandardMethodCodec::encodeMethodCall({QStringLiteral("getPlatformVersion"), {}}), text);
            QCOMPARE(StandardMethodCodec::decodeEnvelope(reply), QVariant(text));
            lines.append(QStringLiteral("version\t%1\t%2").arg(hex(text.toUtf8()), hex(reply)));
        }
        // One map holding every sample value, sent as the arguments of one call to show that
        // arguments do not change the answer.
        QVariantMap everything;
        for (const auto& [label, value] : sampleValues())
            everything.insert(label, value);
        // Near misses: one letter short, one letter extra, a capital first letter, a trailing
        // space and an empty name.
        const QList<QPair<QString, QVariant>> calls{
            {"getPlatformVersion", QVariant()},
            {"getPlatformVersion", QVariant(everything)},
            {"getPlatformVersio", QVariant()},
            {"getPlatformVersionX", QVariant()},
            {"GetPlatformVersion", QVariant()},
            {"getPlatformVersion ", QVariant()},
            {"", QVariant()},
        };
        for (const auto& [method, args] : calls) {
            const QByteArray message = StandardMethodCodec::encodeMethodCall({method, args});
            const bool exact = method == QLatin1String("getPlatformVersion");
            // Only the exact name gets a reply; each near miss gets the empty one.
            QCOMPARE(windowsSideReply(message, kVersionTexts.first()).isEmpty(), !exact);
            // For example `"getPlatformVersion" with arguments`; "version" means the reply to the
            // first version text.
            addCall(QStringLiteral("\"%1\"%2").arg(method, args.isValid() ? " with arguments" : ""), message,
                    exact ? QStringLiteral("version") : QStringLiteral("-"));
        }
    }

    // Bytes that are not a method call: the Windows side answers them with the empty reply, as the
    // toolkit's method channels do (the application's channel answers an error instead).
    void malformedCalls() {
        // Each byte string must make the application's decoder throw CodecError, checked below, so
        // the file records no message the application itself accepts.
        const QList<QPair<QString, QByteArray>> cases{
            {"empty message", QByteArray()},
            {"name not a string", QByteArray::fromHex("0301000000 00")},
            {"truncated name", QByteArray::fromHex("0705 6765")},
            {"no arguments", QByteArray::fromHex("070178")},
            {"trailing bytes", QByteArray::fromHex("070178 00 00")},
            {"oversized list", QByteArray::fromHex("070178 0cffffffffff")},
        };
        for (const auto& [label, message] : cases) {
            QVERIFY_THROWS_EXCEPTION(CodecError, StandardMethodCodec::decodeMethodCall(message));
            addCall(label, message, QStringLiteral("-"));
        }
    }

    // Value lines hold only the application's encoding of each sample value, with no call around
    // it.
    void values() {
        for (const auto& [label, value] : sampleValues())
            lines.append(
                QStringLiteral("value\t%1\t%2").arg(label, hex(StandardMessageCodec::encode(value))));
    }

    void writeFile() {
        // The slot fails when the variable is unset rather than writing anywhere else.
        const QString path = qEnvironmentVariable("PLOVERA_PLUGIN_VECTORS");
        QVERIFY(!path.isEmpty());
        QFile file(path);
        // Truncate, so an older, longer file leaves no lines behind.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // One line per entry, newline-joined with a final newline, written as UTF-8.
        file.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
        // A failed flush fails the test instead of leaving a partial file unnoticed.
        QVERIFY(file.flush());
    }
};

PLOVERA_TEST_MAIN(TestPluginVectors)
#include "test_plugin_vectors.moc"
