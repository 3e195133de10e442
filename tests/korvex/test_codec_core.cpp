// The shared codec core (korvex/codec): its standard-types model writes exactly the bytes of the
// application's QVariant codec and reads them back, reservations stay within what the input can
// fill, and typed lists survive the block copy at any buffer alignment.
#include "korvex/bridge/korvex_error.h"
#include "korvex/bridge/standard_message_codec.h"
#include "korvex/bridge/standard_method_codec.h"
#include "korvex/codec/encodable_value.h"
#include "korvex/codec/wire_format.h"
#include "test_env.h"

#include <QtTest>

#include <bit>
#include <cmath>
#include <limits>

using namespace korvex::codec;

namespace {

// Counts what the decoder asks containers to reserve (and reserves nothing).
struct CountingModel : EncodableModel {
    static inline std::uint64_t reserved = 0;
    static List makeList(std::size_t n) {
        reserved += n;
        return {}; // counted only, so that a faulty decoder cannot exhaust the test's memory
    }
    static Map makeMap(std::size_t n) {
        reserved += 2 * static_cast<std::uint64_t>(n);
        return {};
    }
};

EncodableValue decodeCounting(const QByteArray& bytes) {
    CountingModel::reserved = 0;
    Reader in(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    EncodableValue v = ValueDecoder<CountingModel>(in).read();
    in.expectEnd("message");
    return v;
}

QByteArray toQt(const Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

Bytes fromQt(const QByteArray& b) {
    return Bytes(b.begin(), b.end());
}

// Every level is a list that claims nearly all bytes left, padded with nulls to 1 MiB: a decoder
// that reserves each level's claim asks for gigabytes.
QByteArray nestedClaims(int levels) {
    constexpr qsizetype kSize = 1 << 20;
    QByteArray bytes;
    for (int i = 0; i < levels; ++i) {
        const quint32 claim = static_cast<quint32>(kSize - bytes.size() - 6);
        bytes.append('\x0c').append('\xff');
        for (int b = 0; b < 4; ++b)
            bytes.append(static_cast<char>((claim >> (8 * b)) & 0xff));
    }
    bytes.append(kSize - bytes.size(), '\0');
    return bytes;
}

} // namespace

class TestCodecCore : public QObject {
    Q_OBJECT
private slots:
    // The same value in both models gives the same bytes, and each reads the other's bytes.
    void modelsAgree() {
        struct Case {
            const char* label;
            QVariant qt;
            EncodableValue std;
        };
        const Case cases[] = {
            {"null", QVariant(), EncodableValue()},
            {"bool", QVariant(true), EncodableValue(true)},
            {"int32", QVariant(-7), EncodableValue(std::int32_t(-7))},
            {"int64", QVariant(qlonglong(1) << 40), EncodableValue(std::int64_t(1) << 40)},
            {"float64", QVariant(2.5), EncodableValue(2.5)},
            {"string", QVariant(QStringLiteral("h\u00e9")), EncodableValue("h\xc3\xa9")},
            {"long string", QVariant(QString(70000, QLatin1Char('z'))),
             EncodableValue(std::string(70000, 'z'))},
            {"bytes", QVariant(QByteArray("\x00\xff", 2)), EncodableValue(Bytes{0, 255})},
            {"int32 list", QVariant::fromValue(QList<qint32>{1, -1}),
             EncodableValue(std::vector<std::int32_t>{1, -1})},
            {"int64 list", QVariant::fromValue(QList<qint64>{qint64(1) << 50}),
             EncodableValue(std::vector<std::int64_t>{std::int64_t(1) << 50})},
            {"float32 list", QVariant::fromValue(QList<float>{0.5f}),
             EncodableValue(std::vector<float>{0.5f})},
            {"float64 list", QVariant::fromValue(QList<double>{1.0, -2.0}),
             EncodableValue(std::vector<double>{1.0, -2.0})},
            {"list with float after a string", QVariant(QVariantList{QStringLiteral("abc"), 1.25}),
             EncodableValue(EncodableList{"abc", 1.25})},
            {"map", QVariant(QVariantMap{{"a", 1}, {"b", QVariantList{}}}),
             EncodableValue(EncodableMap{{"a", std::int32_t(1)}, {"b", EncodableList{}}})},
            {"map with any keys", QVariant::fromValue(CodecMap{{1, QStringLiteral("x")}}),
             EncodableValue(EncodableMap{{std::int32_t(1), "x"}})},
        };
        for (const Case& c : cases) {
            const QByteArray qtBytes = StandardMessageCodec::encode(c.qt);
            const Bytes stdBytes = encodeMessage(c.std);
            QVERIFY2(toQt(stdBytes) == qtBytes, c.label);
            QVERIFY2(decodeMessage(stdBytes.data(), stdBytes.size()) == c.std, c.label);
            QVERIFY2(StandardMessageCodec::decode(toQt(stdBytes)) == c.qt, c.label);
        }
    }

    // Both models fail on the same broken bytes with the same text.
    void sameErrors_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("truncated int64") << QByteArray::fromHex("0401020304");
        QTest::newRow("unknown tag") << QByteArray::fromHex("0f");
        QTest::newRow("oversized map") << QByteArray::fromHex("0dffffffff7f00");
        QTest::newRow("trailing byte") << QByteArray::fromHex("0000");
        QTest::newRow("nested claims") << nestedClaims(3);
    }
    void sameErrors() {
        QFETCH(QByteArray, bytes);
        QString qtText;
        try {
            StandardMessageCodec::decode(bytes);
        } catch (const CodecError& e) {
            qtText = e.message();
        }
        QString stdText;
        try {
            const Bytes b = fromQt(bytes);
            decodeMessage(b.data(), b.size());
        } catch (const CodecFailure& e) {
            stdText = QString::fromUtf8(e.what());
        }
        QVERIFY(!qtText.isEmpty());
        QCOMPARE(stdText, qtText);
    }

    // 257 nested lists in 1 MiB, each claiming the bytes left: refused at the second level, having
    // reserved no more than the input can fill (before, every level reserved its claim: 8 GiB).
    void nestedClaimsReserveWithinTheInput() {
        const QByteArray bytes = nestedClaims(257);
        try {
            decodeCounting(bytes);
            QFAIL("no error");
        } catch (const CodecFailure& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains("truncated list at byte 12"), e.what());
        }
        QVERIFY(CountingModel::reserved <= static_cast<std::uint64_t>(bytes.size()));
        try {
            StandardMessageCodec::decode(bytes);
            QFAIL("no error");
        } catch (const CodecError& e) {
            QVERIFY(e.message().contains(QLatin1String("truncated list")));
        }
    }

    // Well-formed nesting still reads, and its reservations add up to no more than its bytes.
    void wellFormedNestingReservesWithinTheInput() {
        QVariant deep = QVariantList{QStringLiteral("leaf"), 1};
        for (int i = 0; i < 200; ++i)
            deep = QVariantList{deep, QVariant(), QVariantMap{{"k", i}}};
        const QByteArray bytes = StandardMessageCodec::encode(deep);
        const EncodableValue v = decodeCounting(bytes);
        QVERIFY(CountingModel::reserved <= static_cast<std::uint64_t>(bytes.size()));
        QCOMPARE(toQt(encodeMessage(v)), bytes);
        QCOMPARE(StandardMessageCodec::decode(bytes), deep);
    }

    // A sibling claim counts against bytes the open levels still owe: [[x, x], <missing>] is cut
    // short as soon as the inner list claims more than is left for both.
    void claimsCountValuesStillOwed() {
        QVERIFY_THROWS_EXCEPTION(CodecError,
                                 StandardMessageCodec::decode(QByteArray::fromHex("0c02 0c02 00")));
        QCOMPARE(StandardMessageCodec::decode(QByteArray::fromHex("0c02 0c01 00 00")),
                 QVariant(QVariantList{QVariantList{QVariant()}, QVariant()}));
    }

    // Typed lists are copied in one block; the bytes may start at any address.
    void typedListsAtAnyAlignment() {
        QList<double> doubles;
        QList<qint32> ints;
        for (int i = 0; i < 1000; ++i) {
            doubles.append(std::ldexp(i * 1.5 - 700, i % 60 - 30));
            ints.append(i * 7919 - 3000000);
        }
        doubles.append(std::numeric_limits<double>::quiet_NaN());
        const QVariant value =
            QVariantList{QVariant::fromValue(doubles), QStringLiteral("x"), QVariant::fromValue(ints)};
        const QByteArray bytes = StandardMessageCodec::encode(value);
        for (int shift = 0; shift < 8; ++shift) {
            QByteArray storage(shift, '\0');
            storage.append(bytes);
            Reader in(storage.constData() + shift, static_cast<std::size_t>(bytes.size()));
            const EncodableValue v = ValueDecoder<EncodableModel>(in).read();
            const auto& list = std::get<EncodableList>(v);
            const auto& d = std::get<std::vector<double>>(list[0]);
            QCOMPARE(d.size(), std::size_t(1001));
            for (int i = 0; i < 1000; ++i)
                QCOMPARE(d[i], doubles[i]);
            QVERIFY(std::isnan(d[1000]));
            QVERIFY(std::get<std::vector<std::int32_t>>(list[2]) ==
                    std::vector<std::int32_t>(ints.begin(), ints.end()));
            QCOMPARE(toQt(encodeMessage(v)), bytes);
        }
    }

    // The element-by-element road of a big-endian host reverses each element's bytes.
    void bigEndianRoad() {
        const std::uint8_t le[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
        std::uint32_t words[2];
        loadLittleEndian<std::uint32_t, std::endian::big>(words, le, 2);
        std::uint32_t expected[2];
        const std::uint8_t swapped[8] = {0x04, 0x03, 0x02, 0x01, 0x08, 0x07, 0x06, 0x05};
        std::memcpy(expected, swapped, sizeof(expected));
        QCOMPARE(words[0], expected[0]);
        QCOMPARE(words[1], expected[1]);
        std::uint8_t back[8];
        storeLittleEndian<std::uint32_t, std::endian::big>(back, words, 2);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(back), 8),
                 QByteArray(reinterpret_cast<const char*>(le), 8));
    }

    void methodCodec() {
        const Bytes call = encodeMethodCall({"routeAdd", EncodableMap{{"route", "1.2.3.4/32"}}});
        const MethodCall qtCall = StandardMethodCodec::decodeMethodCall(toQt(call));
        QCOMPARE(qtCall.method, QStringLiteral("routeAdd"));
        QCOMPARE(toQt(call), StandardMethodCodec::encodeMethodCall(qtCall));
        QCOMPARE(
            toQt(encodeErrorEnvelope("tun_error", std::string("no device"), EncodableList{std::int32_t(1)})),
            StandardMethodCodec::encodeErrorEnvelope("tun_error", "no device", QVariantList{1}));
        QCOMPARE(toQt(encodeErrorEnvelope("c", std::nullopt)),
                 StandardMethodCodec::encodeErrorEnvelope("c", QString()));
        const Bytes error = fromQt(StandardMethodCodec::encodeErrorEnvelope("c", QString(), 5));
        const EncodableEnvelope e = decodeEnvelope(error.data(), error.size());
        QVERIFY(!e.success);
        QCOMPARE(QString::fromStdString(e.code), QStringLiteral("c"));
        QVERIFY(!e.message.has_value());
        QVERIFY(e.details == EncodableValue(std::int32_t(5)));
        const Bytes ok = encodeSuccessEnvelope("Windows 7");
        QCOMPARE(StandardMethodCodec::decodeEnvelope(toQt(ok)), QVariant(QStringLiteral("Windows 7")));
    }
};

PLOVERA_TEST_MAIN(TestCodecCore)
#include "test_codec_core.moc"
