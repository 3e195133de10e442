/*
 * Checks StandardMessageCodec and StandardMethodCodec against exact wire bytes and against the
 * errors they must raise on broken input. Each `*_data` slot fills a QtTest table, and its
 * matching slot runs once per row with the fetched columns. Encoding checks compare spaced hex so
 * that a failure prints readable byte dumps. Decoding checks either compare the returned QVariant
 * or catch CodecError or PlatformException and inspect its text.
 */
#include "korvex/bridge/korvex_error.h"
#include "korvex/bridge/standard_message_codec.h"
#include "korvex/bridge/standard_method_codec.h"
#include "test_env.h"

#include <QtTest>

#include <limits>

namespace {
// Spaces are stripped, so rows can group tag, size, padding and payload; for example "03 feffffff"
// becomes the five bytes 03 fe ff ff ff.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}
} // namespace

class TestCodec : public QObject {
    Q_OBJECT
private slots:
    // Values with their exact wire bytes; decoding the bytes gives the value back.
    void knownEncodings_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("null") << QVariant() << hex("00");
        QTest::newRow("true") << QVariant(true) << hex("01");
        QTest::newRow("false") << QVariant(false) << hex("02");
        // The int32 payload is little-endian two's complement, so -2 is fe ff ff ff after tag 03.
        QTest::newRow("int32") << QVariant(-2) << hex("03 feffffff");
        QTest::newRow("int64") << QVariant(qlonglong(1) << 32) << hex("04 0000000001000000");
        // The tag sits at offset 0 and seven zero bytes follow, so the double starts at offset 8.
        // 1.0 written little-endian ends in f0 3f.
        QTest::newRow("float64 aligned to 8") << QVariant(1.0) << hex("06 00000000000000 000000000000f03f");
        QTest::newRow("string") << QVariant(QStringLiteral("hi")) << hex("07 02 6869");
        QTest::newRow("utf-8 string") << QVariant(QStringLiteral("\u00e9")) << hex("07 02 c3a9");
        QTest::newRow("uint8 list") << QVariant(QByteArray("\x01\x02", 2)) << hex("08 02 0102");
        // The tag and the count 02 take offsets 0 and 1, and two zero bytes move the first element
        // to offset 4.
        QTest::newRow("int32 list aligned to 4")
            << QVariant::fromValue(QList<qint32>{1, -1}) << hex("09 02 0000 01000000 ffffffff");
        // The tag and the count take two bytes, and six zero bytes bring the element to offset 8.
        QTest::newRow("int64 list aligned to 8")
            << QVariant::fromValue(QList<qint64>{5}) << hex("0a 01 000000000000 0500000000000000");
        QTest::newRow("float64 list")
            << QVariant::fromValue(QList<double>{2.0}) << hex("0b 01 000000000000 0000000000000040");
        // Float32 elements are aligned to 4, like int32, so this row also needs two padding bytes.
        QTest::newRow("float32 list")
            << QVariant::fromValue(QList<float>{1.0f}) << hex("0e 01 0000 0000803f");
        // In a generic list each element carries its own tag and gets no padding: null is 00, and
        // 1 is 03 01000000.
        QTest::newRow("list") << QVariant(QVariantList{QVariant(), 1}) << hex("0c 02 00 0301000000");
        // A map gives its entry count, then alternating tagged keys and values: the key "a" is 07
        // 01 61 and the value true is 01.
        QTest::newRow("map") << QVariant(QVariantMap{{QStringLiteral("a"), true}}) << hex("0d 01 070161 01");
    }
    void knownEncodings() {
        QFETCH(QVariant, value);
        QFETCH(QByteArray, bytes);
        QCOMPARE(StandardMessageCodec::encode(value).toHex(' '), bytes.toHex(' '));
        // The same rows serve as decode tests, because the bytes must give back an equal QVariant.
        QCOMPARE(StandardMessageCodec::decode(bytes), value);
    }

    // Sizes of 254 and more take the 254 + uint16 and 255 + uint32 forms.
    void sizePrefixes_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("prefix");
        // A size of 253 still fits in the single size byte.
        QTest::newRow("253") << 253 << hex("07 fd");
        // 254 switches to marker fe plus a little-endian uint16, so fe00 holds 254 itself.
        QTest::newRow("254") << 254 << hex("07 fe fe00");
        QTest::newRow("65535") << 65535 << hex("07 fe ffff");
        // 65536 no longer fits a uint16 and takes marker ff plus the uint32 00000100.
        QTest::newRow("65536") << 65536 << hex("07 ff 00000100");
    }
    void sizePrefixes() {
        QFETCH(int, length);
        QFETCH(QByteArray, prefix);
        // Each 'x' is one UTF-8 byte, so the payload length equals `length`, which the size check
        // below relies on.
        const QString text(length, QLatin1Char('x'));
        const QByteArray bytes = StandardMessageCodec::encode(text);
        QCOMPARE(bytes.left(prefix.size()).toHex(' '), prefix.toHex(' '));
        QCOMPARE(bytes.size(), prefix.size() + length);
        QCOMPARE(StandardMessageCodec::decode(bytes).toString(), text);
    }

    // Values that come back in their canonical form.
    void roundTrips_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");
        // An int64 that fits in 32 bits is written as int32 and so decodes as an int.
        QTest::newRow("small qlonglong narrows to int32") << QVariant(qlonglong(7)) << QVariant(7);
        QTest::newRow("int64 min") << QVariant(std::numeric_limits<qlonglong>::min())
                                   << QVariant(std::numeric_limits<qlonglong>::min());
        // 3000000000 exceeds the int32 maximum, so the uint is sent as int64.
        QTest::newRow("uint beyond int32")
            << QVariant(uint(3000000000u)) << QVariant(qlonglong(3000000000LL));
        QTest::newRow("float widens") << QVariant(0.5f) << QVariant(0.5);
        // A QStringList decodes as a generic QVariantList, and its null QString element survives.
        QTest::newRow("string list") << QVariant(QStringList{QStringLiteral("a"), QString()})
                                     << QVariant(QVariantList{QStringLiteral("a"), QString()});
        QTest::newRow("nullptr") << QVariant::fromValue(nullptr) << QVariant();
        QTest::newRow("empty string") << QVariant(QString()) << QVariant(QString());
        const QVariantMap nested{{QStringLiteral("port"), 8080},
                                 {QStringLiteral("deny"), QVariantList{}},
                                 {QStringLiteral("inner"), QVariantMap{{QStringLiteral("x"), 1.5}}},
                                 {QStringLiteral("bytes"), QByteArray(300, '\x7f')}};
        QTest::newRow("nested map") << QVariant(nested) << QVariant(nested);
        // CodecMap keys need not be strings; here an int key and a string key are mixed.
        const CodecMap intKeys{{1, QStringLiteral("one")}, {QStringLiteral("two"), 2}};
        QTest::newRow("non-string keys") << QVariant::fromValue(intKeys) << QVariant::fromValue(intKeys);
    }
    void roundTrips() {
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        const QVariant back = StandardMessageCodec::decode(StandardMessageCodec::encode(value));
        // The type ids are compared first, because value equality alone would not pin down the
        // narrowed or widened type.
        QCOMPARE(back.typeId(), expected.typeId());
        QCOMPARE(back, expected);
    }

    // QDate has no wire tag, so encode must throw rather than write anything.
    void unsupportedTypeIsAClearError() {
        try {
            StandardMessageCodec::encode(QVariant(QDate(2024, 1, 1)));
            QFAIL("no error");
        } catch (const CodecError& e) {
            QVERIFY(e.message().contains(QLatin1String("Unsupported value type")));
        }
    }

    // Broken input of every kind answers a CodecError; nothing crashes or allocates the claimed size.
    void malformedMessages_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("truncated int32") << hex("03 0100") << "truncated int32";
        QTest::newRow("truncated int64") << hex("04 01020304") << "truncated int64";
        // After tag 06 only two of the seven padding bytes are present, so decoding fails before
        // it reaches the double.
        QTest::newRow("truncated float64 padding") << hex("06 0000") << "truncated alignment";
        // 0x0f is 15, one past the float32 list tag 0e.
        QTest::newRow("unknown tag") << hex("0f") << "unknown type tag 15";
        QTest::newRow("tag 255") << hex("ff") << "unknown type tag 255";
        QTest::newRow("string longer than message") << hex("07 05 6869") << "truncated string";
        // The size ff 7fffffff claims about 2 GiB with no payload, so decoding must fail on the
        // length check rather than allocate that much.
        QTest::newRow("oversized string length") << hex("07 ff ffffff7f") << "truncated string";
        QTest::newRow("truncated size prefix") << hex("07 fe 01") << "truncated size";
        QTest::newRow("oversized list count") << hex("0c ff ffffffff") << "truncated list";
        QTest::newRow("oversized map count") << hex("0d ff ffffff7f 00") << "truncated map";
        QTest::newRow("oversized float64 list") << hex("0b ff ffffff0f 0000") << "truncated float64 list";
        QTest::newRow("oversized uint8 list") << hex("08 fe ffff 00") << "truncated uint8 list";
        // The list claims two elements, but only one null follows.
        QTest::newRow("list missing element") << hex("0c 02 00") << "truncated list";
        QTest::newRow("map missing value") << hex("0d 01 070161") << "truncated value tag";
        // A complete null value is followed by one extra byte, which the end-of-message check
        // rejects.
        QTest::newRow("trailing bytes") << hex("00 00") << "unexpected bytes";
        // The loop builds 100000 levels of one-element lists, closed by a null, 200001 bytes in
        // all. The depth limit must stop decoding before recursion exhausts the stack.
        QByteArray deep;
        for (int i = 0; i < 100000; ++i)
            deep.append("\x0c\x01", 2);
        deep.append('\0');
        QTest::newRow("nesting too deep") << deep << "nesting deeper";
    }
    void malformedMessages() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        try {
            StandardMessageCodec::decode(bytes);
            QFAIL("no error");
        } catch (const CodecError& e) {
            // The actual message is printed when the expected fragment is missing.
            QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
        }
    }

    void methodCallRoundTrip() {
        const MethodCall call{QStringLiteral("routeAdd"),
                              QVariantMap{{QStringLiteral("route"), QStringLiteral("1.2.3.4/32")},
                                          {QStringLiteral("gateway"), QStringLiteral("10.0.0.1")}}};
        const QByteArray bytes = StandardMethodCodec::encodeMethodCall(call);
        // A method call starts with its name as a tagged string: 07, length 08, then the eight
        // name bytes.
        QVERIFY(bytes.startsWith(hex("07 08") + "routeAdd"));
        const MethodCall back = StandardMethodCodec::decodeMethodCall(bytes);
        QCOMPARE(back.method, call.method);
        QCOMPARE(back.arguments, call.arguments);
        // Empty arguments `{}` are encoded as an explicit null and decode back as a null QVariant.
        QCOMPARE(StandardMethodCodec::decodeMethodCall(StandardMethodCodec::encodeMethodCall({"getFd", {}}))
                     .arguments,
                 QVariant());
    }

    void envelopes() {
        // A success envelope is kind byte 00 followed by the encoded result value.
        QCOMPARE(StandardMethodCodec::encodeSuccessEnvelope(true), hex("00 01"));
        QCOMPARE(StandardMethodCodec::decodeEnvelope(hex("00 07 02 6869")), QVariant(QStringLiteral("hi")));
        const QByteArray error = StandardMethodCodec::encodeErrorEnvelope(
            QStringLiteral("tun_error"), QStringLiteral("no device"), QVariantList{1});
        // An error envelope is kind 01, then the code string, the message string and the details
        // value.
        QCOMPARE(error, hex("01 07 09") + "tun_error" + hex("07 09") + "no device" + hex("0c 01 0301000000"));
        try {
            StandardMethodCodec::decodeEnvelope(error);
            QFAIL("no error");
        } catch (const PlatformException& e) {
            QCOMPARE(e.code(), QStringLiteral("tun_error"));
            QCOMPARE(e.text(), QStringLiteral("no device"));
            QCOMPARE(e.message(), QStringLiteral("no device"));
            QCOMPARE(e.details(), QVariant(QVariantList{1}));
        }
        // An error envelope with a null message and a stack trace still reads; what() is the code.
        try {
            // The bytes are kind 01, code "x", null message, null details, then a fourth value,
            // the string "s". With no message, message() falls back to the code.
            StandardMethodCodec::decodeEnvelope(hex("01 070178 00 00 070173"));
            QFAIL("no error");
        } catch (const PlatformException& e) {
            QCOMPARE(e.message(), QStringLiteral("x"));
        }
    }

    void malformedEnvelopesAndCalls_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("isCall");
        QTest::newRow("empty envelope") << QByteArray() << false;
        QTest::newRow("unknown envelope kind") << hex("02 00") << false;
        QTest::newRow("success with trailing bytes") << hex("00 01 01") << false;
        // The code here is int32 1 instead of a string.
        QTest::newRow("error code not a string") << hex("01 0301000000 00 00") << false;
        QTest::newRow("error message not a string") << hex("01 070178 01 00") << false;
        QTest::newRow("error truncated") << hex("01 070178") << false;
        QTest::newRow("call name not a string") << hex("03 01000000 00") << true;
        // The name "x" is present but no argument value follows, unlike the getFd call, which
        // carries an explicit null.
        QTest::newRow("call without arguments") << hex("07 0178") << true;
        QTest::newRow("call with trailing bytes") << hex("07 0178 00 00") << true;
    }
    void malformedEnvelopesAndCalls() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, isCall);
        // The void casts give both arms of the conditional one type, since the two decoders return
        // different types.
        QVERIFY_THROWS_EXCEPTION(CodecError, isCall ? (void)StandardMethodCodec::decodeMethodCall(bytes)
                                                    : (void)StandardMethodCodec::decodeEnvelope(bytes));
    }
};

PLOVERA_TEST_MAIN(TestCodec)
#include "test_codec.moc"
