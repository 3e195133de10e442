// Transaction encoding against vectors computed by the cosmjs signer (vectors/generate.mjs), the
// exact decimals, and the chain records with their edge cases.
#include "app/core/chain/chain_records.h"
#include "app/core/chain/contract_messages.h"
#include "app/core/cosmos/cosmos_rest.h"
#include "app/core/cosmos/decimal.h"
#include "app/core/cosmos/tx_encoding.h"
#include "app/core/keys/key_error.h"
#include "app/core/keys/wallet.h"
#include "korvex/models/model_error.h"
#include "test_env.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

QJsonArray loadVectors() {
    QFile file(QStringLiteral(PLOVERA_CHAIN_VECTORS));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot open the vectors file");
    return QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("vectors")).toArray();
}

QString hex(const QByteArray& b) {
    return QString::fromLatin1(b.toHex());
}

Fee feeOf(const QJsonObject& v) {
    Fee fee;
    for (const QJsonValue& c :
         v.value(QLatin1String("fee")).toObject().value(QLatin1String("amount")).toArray())
        fee.amount.append({c.toObject().value(QLatin1String("denom")).toString(),
                           c.toObject().value(QLatin1String("amount")).toString()});
    fee.gasLimit =
        v.value(QLatin1String("fee")).toObject().value(QLatin1String("gas")).toString().toLongLong();
    return fee;
}

} // namespace

class TestChainEncoding : public QObject {
    Q_OBJECT

private slots:
    // One row is made per vector, named by its "name" field. The check that at least three vectors
    // exist makes an empty or short file fail here instead of quietly running no rows; messageText
    // also reads vectors 0 and 1 directly.
    void vectors_data() {
        QTest::addColumn<QJsonObject>("v");
        for (const QJsonValue& v : loadVectors())
            QTest::newRow(qPrintable(v.toObject().value(QLatin1String("name")).toString())) << v.toObject();
        QVERIFY(loadVectors().size() >= 3);
    }
    // Walks the signing chain in order, each step fed by the one before. The mnemonic gives the
    // wallet, whose address and public key must match. Body and auth info are encoded and
    // compared, then go into the sign doc with chain id and account number. Last come the
    // signature, raw transaction and hash, so a mismatch shows at the first stage that diverges.
    void vectors() {
        QFETCH(QJsonObject, v);
        const Wallet wallet =
            Wallet::fromWords(v.value(QLatin1String("mnemonic")).toString().split(QLatin1Char(' ')));
        QCOMPARE(wallet.address(), v.value(QLatin1String("address")).toString());
        QCOMPARE(wallet.publicKeyHex(), v.value(QLatin1String("pubkey")).toString());
        const QByteArray body = Cosmos::encodeExecuteContractBody(
            wallet.address(), v.value(QLatin1String("contract")).toString(),
            v.value(QLatin1String("msg")).toString().toUtf8(), v.value(QLatin1String("memo")).toString());
        QCOMPARE(hex(body), v.value(QLatin1String("bodyBytes")).toString());
        // Sequence and account number are read as decimal strings, which keeps 64-bit values exact
        // where a JSON number, a double in QJsonValue, would not be above 2^53; toULongLong gives
        // 0 on text it cannot read.
        const quint64 sequence = v.value(QLatin1String("sequence")).toString().toULongLong();
        const quint64 accountNumber = v.value(QLatin1String("accountNumber")).toString().toULongLong();
        const QByteArray authInfo = Cosmos::encodeAuthInfo(wallet.publicKey(), sequence, feeOf(v));
        QCOMPARE(hex(authInfo), v.value(QLatin1String("authInfoBytes")).toString());
        const QString chainId = v.value(QLatin1String("chainId")).toString();
        QCOMPARE(hex(Cosmos::encodeSignDoc(body, authInfo, chainId, accountNumber)),
                 v.value(QLatin1String("signDoc")).toString());
        // signDirect takes the same body and auth info bytes whose sign doc was just compared. So
        // a passing sign doc followed by a failing signature points at the signing step itself.
        const Cosmos::SignedTx tx = Cosmos::signDirect(body, authInfo, chainId, accountNumber, wallet);
        QCOMPARE(hex(tx.signature), v.value(QLatin1String("signature")).toString());
        QCOMPARE(hex(tx.txRawBytes()), v.value(QLatin1String("txRaw")).toString());
        QCOMPARE(tx.txHash(), v.value(QLatin1String("txHash")).toString());
    }

    // The contract messages the chain operations send are the JSON texts the vector signer was given.
    void messageText() {
        // Builds a 64-digit hex node in which byte i is (i*37+11) mod 256, written as two
        // lower-case digits: i=0 gives 11, "0b"; i=1 gives 48, "30". It must equal the node the
        // first two vectors were signed with.
        QString node;
        for (int i = 0; i < 32; ++i)
            node += QStringLiteral("%1").arg((i * 37 + 11) % 256, 2, 16, QLatin1Char('0'));
        OrderedJson values = OrderedJson::object();
        values.insert("userkey", "02ab");
        values.insert("vrek_config_net", "enc:100.64.0.0/10");
        // The compact text is compared byte for byte with the vector's msg, so key order and
        // spacing from toCompact must equal what the signer was given.
        QCOMPARE(QString::fromUtf8(ContractMessages::setTextDatas(node, values).toCompact()),
                 loadVectors().at(0).toObject().value(QLatin1String("msg")).toString());
        QCOMPARE(QString::fromUtf8(ContractMessages::deleteTextDatas(
                                       node, {QStringLiteral("vrek_config_net"), QStringLiteral("userkey")})
                                       .toCompact()),
                 loadVectors().at(1).toObject().value(QLatin1String("msg")).toString());
        // The node's hex text is sent as a JSON list of byte values: "0aff" becomes [10,255],
        // since 0x0a is 10 and 0xff is 255.
        QCOMPARE(ContractMessages::getKeys(QStringLiteral("0aff"), 2, 10).toCompact(),
                 QByteArray(R"({"get_keys":{"node":[10,255],"page":2,"limit":10}})"));
        // A single "00" byte gives the one-element list [0].
        QCOMPARE(ContractMessages::getTextDatas(QStringLiteral("00"), {QStringLiteral("k")}).toCompact(),
                 QByteArray(R"({"get_text_datas":{"node":[0],"keys":["k"]}})"));
        QCOMPARE(ContractMessages::getNodehash(QStringLiteral("vrekdatatev1x")).toCompact(),
                 QByteArray(R"({"get_nodehash":{"name":"vrekdatatev1x"}})"));
        // "0g" has a non-hex digit, so nodeBytes throws KeyError instead of producing a partial
        // list.
        QVERIFY_THROWS_EXCEPTION(KeyError, ContractMessages::nodeBytes(QStringLiteral("0g")));
    }

    // encodeAuthInfo refuses both a gas limit of 0 and a fractional coin amount with
    // std::invalid_argument; the fee is reset from defaultFee between the cases so each carries
    // one fault only.
    void feeWithoutGasIsRefused() {
        const Wallet wallet = Wallet::fromWords(loadVectors()
                                                    .at(0)
                                                    .toObject()
                                                    .value(QLatin1String("mnemonic"))
                                                    .toString()
                                                    .split(QLatin1Char(' ')));
        Fee fee = defaultFee();
        fee.gasLimit = 0;
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, Cosmos::encodeAuthInfo(wallet.publicKey(), 0, fee));
        fee = defaultFee();
        // Indexing amount[0] needs defaultFee to hold at least one coin.
        fee.amount[0].amount = QStringLiteral("1.5");
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, Cosmos::encodeAuthInfo(wallet.publicKey(), 0, fee));
    }

    // The query's JSON goes into the path as standard base64 with its padding, percent-encoded so
    // that "+", "/" and "=" stay inside the one path segment.
    void smartQueryUrl_data() {
        // Base64 pads by input length mod 3, so the rows cover remainders 1, 2 and 0, plus the two
        // characters that are not URL-safe.
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QString>("encoded");
        // {"a":1} is 7 bytes, 7 = 2*3+1; the lone last byte yields two '=', seen as %3D%3D.
        QTest::newRow("two padding characters")
            << QByteArray("{\"a\":1}") << QStringLiteral("eyJhIjoxfQ%3D%3D");
        // 8 bytes leave a remainder of 2, giving one '=' and so a single %3D.
        QTest::newRow("one padding character")
            << QByteArray("{\"ab\":1}") << QStringLiteral("eyJhYiI6MX0%3D");
        // 9 bytes divide by 3 exactly, so there is no padding and nothing to percent-encode.
        QTest::newRow("no padding") << QByteArray("{\"abc\":1}") << QStringLiteral("eyJhYmMiOjF9");
        // 10 bytes leave remainder 1, giving two '='. The two high bytes put '+' and '/' into the
        // standard alphabet, which must appear as %2B and %2F rather than in the URL-safe '-' and
        // '_' form.
        QTest::newRow("plus and slash")
            << QByteArray("{\"k\":\"\xfb\xff\"}") << QStringLiteral("eyJrIjoi%2B%2F8ifQ%3D%3D");
    }
    void smartQueryUrl() {
        QFETCH(QByteArray, query);
        QFETCH(QString, encoded);
        const QUrl url = Cosmos::RestClient::smartQueryUrl(QStringLiteral("http://127.0.0.1:1317"),
                                                           QStringLiteral("tev1abc"), query);
        // FullyEncoded keeps the percent escapes in the compared text; a decoded form would hide
        // whether "+", "/" and "=" were escaped.
        QCOMPARE(url.toString(QUrl::FullyEncoded),
                 QStringLiteral("http://127.0.0.1:1317/cosmwasm/wasm/v1/contract/tev1abc/smart/") + encoded);
    }
    void smartQueryUrlRefusesPathChangingContract() {
        // "../x" would climb out of the contract's path segment, so smartQueryUrl throws
        // CosmosError instead of building such a URL.
        QVERIFY_THROWS_EXCEPTION(
            Cosmos::CosmosError,
            Cosmos::RestClient::smartQueryUrl(QStringLiteral("http://h"), QStringLiteral("../x"), "{}"));
    }

    void decimals_data() {
        // An empty canonical marks text Decimal::parse must reject; any other value is what
        // toString must give back.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("canonical");
        QTest::newRow("integer") << QStringLiteral("10000") << QStringLiteral("10000");
        QTest::newRow("leading zeros") << QStringLiteral("000120") << QStringLiteral("120");
        QTest::newRow("zero") << QStringLiteral("0") << QStringLiteral("0");
        // A fraction of only zeros collapses to "0", like trailing fraction zeros in "10000.50"
        // and leading integer zeros in "000120".
        QTest::newRow("zero fraction") << QStringLiteral("0.000") << QStringLiteral("0");
        QTest::newRow("fraction") << QStringLiteral("10000.50") << QStringLiteral("10000.5");
        QTest::newRow("point only") << QStringLiteral("7.") << QStringLiteral("7");
        // Forty-eight significant digits exceed a double's precision, so an exact round trip shows
        // the value is kept as digits.
        QTest::newRow("beyond double precision")
            << QStringLiteral("123456789012345678901234567890.000000000000000001")
            << QStringLiteral("123456789012345678901234567890.000000000000000001");
        // Only unsigned plain digits with at most one point are accepted: a sign, an exponent or
        // surrounding blanks make parse fail.
        QTest::newRow("sign") << QStringLiteral("-1") << QString();
        QTest::newRow("exponent") << QStringLiteral("1e5") << QString();
        QTest::newRow("blank") << QStringLiteral(" 1") << QString();
        QTest::newRow("empty") << QString() << QString();
        // ".5" is refused while "7." is accepted: the integer part is required, but the fraction
        // after the point may be empty.
        QTest::newRow("no integer part") << QStringLiteral(".5") << QString();
        QTest::newRow("two points") << QStringLiteral("1.2.3") << QString();
    }
    void decimals() {
        QFETCH(QString, text);
        QFETCH(QString, canonical);
        const auto d = Decimal::parse(text);
        // Parse success must agree with the row expecting a value; toString is compared only when
        // parse succeeded.
        QCOMPARE(d.has_value(), !canonical.isEmpty());
        if (d)
            QCOMPARE(d->toString(), canonical);
    }
    void decimalOrder() {
        // Comparisons go by value, not text: "0.1" beats the longer "0.09", and trailing zeros do
        // not count.
        const auto d = [](const char* t) { return Decimal::fromText(QString::fromLatin1(t)); };
        QVERIFY(d("0.1") > d("0.09"));
        // Eighteen nines after the point still stay below 10.
        QVERIFY(d("10") > d("9.999999999999999999"));
        QVERIFY(d("1.10") == d("1.1"));
        // Both 21-digit integers lie beyond the 64-bit range and differ only in the last digit,
        // yet they still order correctly.
        QVERIFY(d("100000000000000000001") > d("100000000000000000000"));
        // A default-constructed Decimal equals zero and reports isZero; the smallest fraction used
        // here does not.
        QVERIFY(d("0.0") == Decimal());
        QVERIFY(Decimal().isZero());
        QVERIFY(!d("0.000001").isZero());
    }

    void nodehashReading_data() {
        // An empty node marks JSON that QivNodehash::fromJson must refuse with ModelError. The
        // node is accepted as hex text or as a list of bytes, which becomes lower-case hex:
        // [10,255,0] gives "0aff00".
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("node");
        QTest::newRow("hex text") << QByteArray(R"({"data":{"node":"0aff"}})") << QStringLiteral("0aff");
        QTest::newRow("byte array") << QByteArray(R"({"data":{"node":[10,255,0]}})")
                                    << QStringLiteral("0aff00");
        // 256 lies outside a byte and 1.5 is not an integer, so both lists are refused rather than
        // truncated.
        QTest::newRow("byte out of range") << QByteArray(R"({"data":{"node":[256]}})") << QString();
        QTest::newRow("fraction") << QByteArray(R"({"data":{"node":[1.5]}})") << QString();
        QTest::newRow("no node") << QByteArray(R"({"data":{}})") << QString();
        QTest::newRow("no data") << QByteArray(R"({"node":"00"})") << QString();
        QTest::newRow("node object") << QByteArray(R"({"data":{"node":{}}})") << QString();
    }
    void nodehashReading() {
        QFETCH(QByteArray, json);
        QFETCH(QString, node);
        const QJsonObject o = QJsonDocument::fromJson(json).object();
        if (node.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(ModelError, QivNodehash::fromJson(o));
            return;
        }
        const QivNodehash h = QivNodehash::fromJson(o);
        QCOMPARE(h.data.node, node);
        // toJsonText always writes the node back as hex text, even when it was read from a byte
        // list.
        QCOMPARE(h.toJsonText(), QByteArray(R"({"data":{"node":")") + node.toLatin1() + "\"}}");
    }

    void toPbFee_data() {
        // Each row states the fee coins as amount-then-denom texts joined by commas, and the gas
        // limit. A missing or 0 gasLimit gives 2000000; a coin lacking amount takes 10000, one
        // lacking denom takes umrv. An absent fees field gives the default coin, but an empty list
        // gives no coins.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("coins");
        QTest::addColumn<qint64>("gas");
        QTest::newRow("no fees, no gas")
            << QByteArray(R"({"message":{}})") << QStringLiteral("10000umrv") << qint64(2000000);
        QTest::newRow("gas 0 means default")
            << QByteArray(R"({"message":{},"gasLimit":0})") << QStringLiteral("10000umrv") << qint64(2000000);
        QTest::newRow("given gas") << QByteArray(R"({"message":{},"gasLimit":300000})")
                                   << QStringLiteral("10000umrv") << qint64(300000);
        QTest::newRow("denom only takes the default amount")
            << QByteArray(R"({"message":{},"fees":[{"denom":"umrv"}]})") << QStringLiteral("10000umrv")
            << qint64(2000000);
        QTest::newRow("amount only takes the default denom")
            << QByteArray(R"({"message":{},"fees":[{"amount":"5"}]})") << QStringLiteral("5umrv")
            << qint64(2000000);
        // The second coin {} has neither field, so both defaults fill it: "10000umrv".
        QTest::newRow("two coins") << QByteArray(R"({"message":{},"fees":[{"denom":"ua","amount":"1"},{}]})")
                                   << QStringLiteral("1ua,10000umrv") << qint64(2000000);
        QTest::newRow("empty fees list")
            << QByteArray(R"({"message":{},"fees":[]})") << QString() << qint64(2000000);
    }
    void toPbFee() {
        QFETCH(QByteArray, json);
        QFETCH(QString, coins);
        QFETCH(qint64, gas);
        const Fee fee = CwTxSignReq::fromJson(QJsonDocument::fromJson(json).object()).toPbFee();
        QStringList texts;
        for (const FeeCoin& c : fee.amount)
            texts << c.amount + c.denom;
        QCOMPARE(texts.join(QLatin1Char(',')), coins);
        QCOMPARE(fee.gasLimit, gas);
    }
    void signReqRoundTrip() {
        const QByteArray json =
            R"({"memo":"m","contractAddress":"tev1x","message":{"b":1,"a":[2]},"gasLimit":5,"fees":[{"denom":"umrv","amount":"3"}]})";
        const CwTxSignReq req = CwTxSignReq::fromJson(QJsonDocument::fromJson(json).object());
        // toOrderedJson writes its fields in the fixed order fees, gasLimit, message,
        // contractAddress, memo whatever the input order. The message keys come out a before b,
        // the order QJsonObject keeps them in.
        QCOMPARE(
            req.toOrderedJson().toCompact(),
            QByteArray(R"({"fees":[{"denom":"umrv","amount":"3"}],"gasLimit":5,"message":{"a":[2],"b":1},)"
                       R"("contractAddress":"tev1x","memo":"m"})"));
        // message is required and must be an object, and each fees entry must be an object; any of
        // these faults throws ModelError.
        QVERIFY_THROWS_EXCEPTION(ModelError, CwTxSignReq::fromJson(QJsonObject{}));
        QVERIFY_THROWS_EXCEPTION(
            ModelError, CwTxSignReq::fromJson(QJsonDocument::fromJson(R"({"message":[]})").object()));
        QVERIFY_THROWS_EXCEPTION(
            ModelError,
            CwTxSignReq::fromJson(QJsonDocument::fromJson(R"({"message":{},"fees":[1]})").object()));
    }

    void qivInfo() {
        const QByteArray json =
            R"({"id":"7","qiv":"vrekdatatev1x","owner":"tev1x","created_at":"2026-12-16T10:00:00.000Z","token_id":[1]})";
        const QivInfo info = QivInfo::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(info.qiv, QStringLiteral("vrekdatatev1x"));
        // The record must round-trip to the same text, including the millisecond timestamp and the
        // token_id list.
        QCOMPARE(info.toOrderedJson().toCompact(), json);
        // Refused cases: a missing id, a created_at that is not a timestamp, and a qiv given as a
        // number.
        for (const char* bad : {R"({"qiv":"a","owner":"b","created_at":"2026-12-16T10:00:00Z"})",
                                R"({"id":"1","qiv":"a","owner":"b","created_at":"yesterday"})",
                                R"({"id":"1","qiv":2,"owner":"b","created_at":"2026-12-16T10:00:00Z"})"}) {
            QVERIFY_THROWS_EXCEPTION(ModelError, QivInfo::fromJson(QJsonDocument::fromJson(bad).object()));
        }
        // CenterQivRegister needs an address; its text writes qiv before address.
        QVERIFY_THROWS_EXCEPTION(
            ModelError, CenterQivRegister::fromJson(QJsonDocument::fromJson(R"({"qiv":"a"})").object()));
        QCOMPARE(CenterQivRegister({QStringLiteral("q"), QStringLiteral("a")}).toJsonText(),
                 QByteArray(R"({"qiv":"q","address":"a"})"));
    }
};

PLOVERA_TEST_MAIN(TestChainEncoding)
#include "test_chain_encoding.moc"
