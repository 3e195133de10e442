/*
 * Tests for the JSON model types: how each record is read from a JSON object, what defaults it
 * fills in, and the exact key order and text it writes back. Data-driven slots pair a `_data`
 * table with a test body: the table lists inputs and expected results, and the body reads one row
 * with QFETCH. Most readers are also checked for a round trip, where a written object read again
 * compares equal. Bad input must raise ModelError with a message that names the failing key. The
 * last slots test JsonReader integer bounds, parseJsonObject failures, and OrderedJson text
 * escaping and key order.
 */
#include "korvex/models/base_reponse.h"
#include "korvex/models/connect_onfig.h"
#include "korvex/models/derp.h"
#include "korvex/models/engine_info.h"
#include "korvex/models/json_reader.h"
#include "korvex/models/team_info.h"
#include "korvex/models/user_signed.h"
#include "test_env.h"

#include <QJsonDocument>
#include <QtTest>

#include <functional>

namespace {

// Parses a literal object through parseJsonObject, so any malformed fixture fails the test with
// ModelError instead of giving an empty object.
QJsonObject obj(const char* text) {
    return parseJsonObject(QByteArray(text));
}

// Holds only name, ipaddress, platform, pubkey and lifetime, so every other TeamDevice field shows
// its default when read.
const char* kDevice =
    R"({"name":"pc","ipaddress":"100.64.0.2/32","platform":"linux","pubkey":"02ab","lifetime":7})";
// A nested service device with only name and ipaddress, so id and domain must take their defaults.
const char* kServiceDevice = R"({"name":"pc","ipaddress":"100.64.0.2"})";
// One region keyed "1" holding one node that has no "IPv4" key; derpAndRelayMap relies on that
// gap.
const char* kRegions =
    R"({"Regions":{"1":{"Nodes":[{"Name":"n1","HostName":"relay.example","RegionID":1}],"RegionID":1,"RegionCode":"sg","RegionName":"Singapore"}}})";

} // namespace

// QtTest runs each private slot as a test function, and a slot named X_data supplies the rows for
// slot X.
class TestModels : public QObject {
    Q_OBJECT
private slots:
    // Checks that each optional device key gets its default (an empty string, 0, false, an empty
    // list or an empty `created`) and that writing follows the declared field order, not
    // alphabetical order.
    void deviceDefaultsAndWriteOrder() {
        const TeamDevice d = TeamDevice::fromJson(obj(kDevice));
        QCOMPARE(d.tags, QString());
        QCOMPARE(d.networkName, QString());
        QCOMPARE(d.exitIp, QString());
        QCOMPARE(d.active, 0);
        QCOMPARE(d.state, 0);
        QCOMPARE(d.exitNode, 0);
        QCOMPARE(d.disabled, false);
        QVERIFY(d.subnetRoutes.isEmpty());
        QVERIFY(!d.created.has_value());
        // An unset `created` is still written, as null, so the output always holds the key.
        QCOMPARE(d.toJsonText(),
                 QByteArray(R"({"name":"pc","ipaddress":"100.64.0.2/32","platform":"linux","pubkey":"02ab",)"
                            R"("lifetime":7,"tags":"","network_name":"","active":0,"state":0,"exit_node":0,)"
                            R"("exit_ip":"","disabled":false,"subnet_routes":[],"created":null})"));
        // The 14 keys are the five from kDevice plus nine defaulted fields; none is dropped
        // because it is empty.
        QCOMPARE(d.toJson().size(), 14);
        QVERIFY(d.toJson().value("created").isNull());
        // Writing and reading again gives the same record.
        QCOMPARE(TeamDevice::fromJson(d.toJson()), d);
    }

    // In these four rows isSelectExit follows only whether exitIp is non-empty. isNeedFullRoute is
    // true only for a plain device (exitNode 0) that has an exit ip.
    void deviceRouting_data() {
        QTest::addColumn<int>("exitNode");
        QTest::addColumn<QString>("exitIp");
        QTest::addColumn<bool>("selectExit");
        QTest::addColumn<bool>("fullRoute");
        QTest::newRow("exit device with exit ip") << 1 << "100.64.0.9" << true << false;
        QTest::newRow("plain device with exit ip") << 0 << "100.64.0.9" << true << true;
        QTest::newRow("plain device without exit ip") << 0 << "" << false << false;
        QTest::newRow("exit device without exit ip") << 1 << "" << false << false;
    }
    void deviceRouting() {
        QFETCH(int, exitNode);
        QFETCH(QString, exitIp);
        QFETCH(bool, selectExit);
        QFETCH(bool, fullRoute);
        // A default-built device with only the two routing fields set, so nothing else can affect
        // the result.
        TeamDevice d;
        d.exitNode = exitNode;
        d.exitIp = exitIp;
        QCOMPARE(d.isSelectExit(), selectExit);
        QCOMPARE(d.isNeedFullRoute(), fullRoute);
    }

    // Each case: a record reader, a JSON text it must reject, and a part of the error message.
    void rejectsWrongShapes_data() {
        using Reader = std::function<void(const QJsonObject&)>;
        QTest::addColumn<Reader>("read");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");
        // Each reader throws away the fromJson result, so records with different return types fit
        // one std::function column.
        const Reader device = [](const QJsonObject& o) { TeamDevice::fromJson(o); };
        const Reader service = [](const QJsonObject& o) { TeamService::fromJson(o); };
        const Reader info = [](const QJsonObject& o) { TeamInfo::fromJson(o); };
        const Reader derp = [](const QJsonObject& o) { Derp::fromJson(o); };
        const Reader signedPayload = [](const QJsonObject& o) { UserSigned::fromJson(o); };
        // Each expected message is a substring. Some rows include the type prefix ("TeamDevice: ")
        // and some check only the key part.
        QTest::newRow("device without name")
            << device << QByteArray(R"({"ipaddress":"a","platform":"p","pubkey":"k","lifetime":1})")
            << "TeamDevice: required key \"name\" is missing";
        QTest::newRow("device name is a number")
            << device << QByteArray(R"({"name":5,"ipaddress":"a","platform":"p","pubkey":"k","lifetime":1})")
            << "\"name\" must be a string, got an integer";
        // Both 1.5 and 1e300 are numbers but not representable integers, and both must give the
        // same "must be an integer" error.
        QTest::newRow("device lifetime with a fraction")
            << device
            << QByteArray(R"({"name":"n","ipaddress":"a","platform":"p","pubkey":"k","lifetime":1.5})")
            << "\"lifetime\" must be an integer";
        QTest::newRow("device lifetime too large")
            << device
            << QByteArray(R"({"name":"n","ipaddress":"a","platform":"p","pubkey":"k","lifetime":1e300})")
            << "\"lifetime\" must be an integer";
        QTest::newRow("device active as string")
            << device
            << QByteArray(
                   R"({"name":"n","ipaddress":"a","platform":"p","pubkey":"k","lifetime":1,"active":"1"})")
            << "\"active\" must be an integer, got a string";
        QTest::newRow("device disabled as int")
            << device
            << QByteArray(
                   R"({"name":"n","ipaddress":"a","platform":"p","pubkey":"k","lifetime":1,"disabled":1})")
            << "\"disabled\" must be a bool";
        // Errors inside arrays name the element index; here element 1 is the number 2.
        QTest::newRow("device subnet route not a string")
            << device
            << QByteArray(
                   R"({"name":"n","ipaddress":"a","platform":"p","pubkey":"k","lifetime":1,"subnet_routes":["a",2]})")
            << "\"subnet_routes\"[1] must be a string";
        QTest::newRow("service without device")
            << service << QByteArray(R"({"id":1,"name":"s"})") << "required key \"device\" is missing";
        QTest::newRow("service device not an object")
            << service << QByteArray(R"({"id":1,"name":"s","device":[]})") << "\"device\" must be an object";
        // Nested failures stack context prefixes, outer type and key first, then the inner type's
        // own message.
        QTest::newRow("service acl without id")
            << service
            << QByteArray(R"({"id":1,"name":"s","acl":{"name":"a"},"device":{"name":"d","ipaddress":"i"}})")
            << "TeamService: \"acl\": TeamAcl: required key \"id\" is missing";
        // The `devices` array is checked element by element; the element at index 0 lacks the
        // other required keys.
        QTest::newRow("team info device element broken")
            << info << QByteArray(R"({"userkey":"u","devices":[{"name":"x"}]})")
            << "TeamInfo: \"devices\"[0]: TeamDevice: required key";
        QTest::newRow("team info host not an object")
            << info << QByteArray(R"({"userkey":"u","hosts":["h"]})") << "\"hosts\"[0] must be an object";
        QTest::newRow("team info services not an array")
            << info << QByteArray(R"({"userkey":"u","services":{}})") << "\"services\" must be an array";
        QTest::newRow("derp without data")
            << derp << QByteArray(R"({"id":1,"ip":"1.2.3.4","region_name":"r","expire_time":1})")
            << "required key \"data\" is missing";
        // Region maps report the failing key with dotted quoting, as in "Regions"."a".
        QTest::newRow("derp region not an object")
            << derp
            << QByteArray(R"({"id":1,"ip":"i","region_name":"r","expire_time":1,"data":{"Regions":{"a":1}}})")
            << "\"Regions\".\"a\" must be an object";
        QTest::newRow("derp nodes missing")
            << derp
            << QByteArray(
                   R"({"id":1,"ip":"i","region_name":"r","expire_time":1,"data":{"Regions":{"a":{"RegionID":1,"RegionCode":"c","RegionName":"n"}}}})")
            << "Region: required key \"Nodes\" is missing";
        // With neither "sign" nor "user_sign" present, the error names "sign".
        QTest::newRow("signed payload without any signature")
            << signedPayload << QByteArray(R"({"userkey":"u","payload":"p"})")
            << "required key \"sign\" is missing";
        // A non-string "user_sign" is rejected even though a valid "sign" is present, so the
        // fallback applies only to a missing or null value.
        QTest::newRow("signed payload with a numeric signature")
            << signedPayload << QByteArray(R"({"userkey":"u","user_sign":1,"sign":"s","payload":"p"})")
            << "\"user_sign\" must be a string";
    }
    void rejectsWrongShapes() {
        using Reader = std::function<void(const QJsonObject&)>;
        QFETCH(Reader, read);
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        // QFAIL runs only when the reader returned without throwing. Only ModelError is caught, so
        // any other exception type still fails the test.
        try {
            read(parseJsonObject(json));
            QFAIL("no error");
        } catch (const ModelError& e) {
            // On a mismatch, the full error message is printed as the failure text.
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }

    // An optional number that is present (port) is kept. A missing optional object (acl) stays
    // empty and is written as null. The nested device defaults id to 0 and domain to an empty
    // string.
    void serviceOptionalsWriteNull() {
        const QByteArray text =
            QByteArray(R"({"id":3,"name":"web","port":8080,"device":)") + kServiceDevice + "}";
        const TeamService s = TeamService::fromJson(parseJsonObject(text));
        QCOMPARE(s.port, std::optional<qint64>(8080));
        QVERIFY(!s.acl);
        QCOMPARE(s.device.id, 0);
        QCOMPARE(s.device.domain, QString());
        const QJsonObject out = s.toJson();
        // The 18 keys show that every field is written, including null ones such as acl and host.
        QCOMPARE(out.size(), 18);
        QVERIFY(out.value("acl").isNull());
        QVERIFY(out.value("host").isNull());
        // Fixed order: scalar fields first, then the `acl` and `device` objects last.
        QVERIFY(s.toJsonText().startsWith(
            R"({"id":3,"name":"web","value":"","type":"","source":0,"host":null,"port":8080,)"));
        QVERIFY(s.toJsonText().endsWith(
            R"("acl":null,"device":{"id":0,"name":"pc","ipaddress":"100.64.0.2","domain":""}})"));
        QCOMPARE(TeamService::fromJson(out), s);
    }

    // An absent "hosts" or "services" becomes an empty optional and is written as null. An absent
    // "derp" or "devices" becomes an empty list and is written as [].
    void teamInfoListsAndNone() {
        const TeamInfo t = TeamInfo::fromJson(obj(R"({"userkey":"u"})"));
        QVERIFY(!t.services);
        QVERIFY(!t.hosts);
        QVERIFY(t.derp.isEmpty());
        QVERIFY(t.devices.isEmpty());
        QCOMPARE(t.toJsonText(),
                 QByteArray(R"({"userkey":"u","hosts":null,"services":null,"derp":[],"devices":[]})"));

        // Built by joining strings so the full object reuses the kRegions and kDevice fixtures
        // unchanged.
        const QByteArray full =
            QByteArray(R"({"userkey":"u","hosts":[{"name":"a","ip":"1.1.1.1","extra":[1,{"z":null}]}],)") +
            R"("services":[],"derp":[{"id":1,"ip":"i","region_name":"r","expire_time":9,"data":)" + kRegions +
            R"(}],"devices":[)" + kDevice + "]}";
        const TeamInfo f = TeamInfo::fromJson(parseJsonObject(full));
        QCOMPARE(f.hosts->size(), 1);
        // Host entries are free-form objects, so nested arrays and nulls under "extra" survive as
        // given.
        QCOMPARE(f.hosts->at(0).value("extra").toArray().size(), 2);
        // An explicit empty "services" array gives a present list of size 0, unlike the absent
        // case above, which gives null.
        QCOMPARE(f.services->size(), 0);
        QCOMPARE(f.derp.at(0).data.regions.value("1").nodes.at(0).hostName, QString("relay.example"));
        QCOMPARE(f.devices.at(0).pubkey, QString("02ab"));
        QCOMPARE(TeamInfo::fromJson(f.toJson()), f);
        // The round trip is checked twice: through the QJsonObject and through the serialized
        // text.
        QCOMPARE(TeamInfo::fromJson(parseJsonObject(f.toJsonText())), f);
        // Host keys come out sorted (extra, ip, name) rather than in input order, because hosts
        // are stored as plain QJsonObject, whose keys are kept sorted.
        QVERIFY(f.toJsonText().contains(R"("hosts":[{"extra":[1,{"z":null}],"ip":"1.1.1.1","name":"a"}])"));
    }

    // Derp fills type and isUsed with 0 when they are absent. A node without "IPv4" reads as an
    // empty string and is written back as "IPv4":"".
    void derpAndRelayMap() {
        const QByteArray text =
            QByteArray(R"({"id":4,"ip":"5.6.7.8","region_name":"Asia","expire_time":100,"data":)") +
            kRegions + "}";
        const Derp d = Derp::fromJson(parseJsonObject(text));
        QCOMPARE(d.type, 0);
        QCOMPARE(d.isUsed, 0);
        const Node n = d.data.regions.value("1").nodes.at(0);
        QCOMPARE(n.ipv4, QString()); // a node without "IPv4"
        QCOMPARE(n.regionId, 1);
        QCOMPARE(
            d.data.toJsonText(),
            QByteArray(
                R"({"Regions":{"1":{"Nodes":[{"Name":"n1","HostName":"relay.example","RegionID":1,"IPv4":""}],)"
                R"("RegionID":1,"RegionCode":"sg","RegionName":"Singapore"}}})"));
        // The nested relay map sits between region_name and expire_time, and created, is_used and
        // state come last.
        QVERIFY(
            d.toJsonText().startsWith(R"({"id":4,"type":0,"ip":"5.6.7.8","region_name":"Asia","data":{)"));
        QVERIFY(d.toJsonText().endsWith(R"(,"expire_time":100,"created":0,"is_used":0,"state":0})"));
        QCOMPARE(Derp::fromJson(d.toJson()), d);
    }

    // "user_sign"/"user_payload" and "sign"/"payload" are both accepted. A null "user_sign" falls
    // back to "sign". All three inputs give equal records.
    void userSignedShortKeys() {
        const UserSigned a = UserSigned::fromJson(obj(R"({"userkey":"u","sign":"s","payload":"p"})"));
        const UserSigned b =
            UserSigned::fromJson(obj(R"({"userkey":"u","user_sign":"s","user_payload":"p"})"));
        const UserSigned c =
            UserSigned::fromJson(obj(R"({"userkey":"u","user_sign":null,"sign":"s","payload":"p"})"));
        QCOMPARE(a, b);
        QCOMPARE(c, b);
        // Writing always uses the user_-prefixed keys, whichever form was read.
        QCOMPARE(a.toJsonText(), QByteArray(R"({"userkey":"u","user_sign":"s","user_payload":"p"})"));
    }

    // Unset EngineInfo fields still appear in fixed order: empty strings, net_mode "devnet", an
    // empty deny list and a null log_file.
    void engineInfoAndConnectConfigOrder() {
        EngineInfo e;
        e.port = 4321;
        e.userkey = "02aa";
        e.authKey = "k";
        e.baseUrl = "http://127.0.0.1:9/vrek";
        e.masterKey = "m";
        QCOMPARE(
            e.toJsonText(),
            QByteArray(
                R"({"port":4321,"userkey":"02aa","device_privkey":"","auth_key":"k",)"
                R"("base_url":"http://127.0.0.1:9/vrek","net_mode":"devnet","qiv":"","resolver_address":"",)"
                R"("master_key":"m","deny":[],"log_file":null})"));
        // Once log_file is set, it is written as a string, and its backslashes are escaped in the
        // JSON text.
        e.logFile = "C:\\logs\\engine.log";
        QVERIFY(e.toJsonText().endsWith(R"("log_file":"C:\\logs\\engine.log"})"));

        ConnectConfig c;
        c.allowIp = "100.64.0.2";
        c.dns = {"100.100.100.100"};
        c.isFullRouting = true;
        c.excludeRoutes = {"1.2.3.4/32"};
        // ConnectConfig uses camelCase keys, and an unset subnetRoutes is written as [].
        QCOMPARE(c.toJsonText(),
                 QByteArray(R"({"allowIp":"100.64.0.2","dns":["100.100.100.100"],"isFullRouting":true,)"
                            R"("subnetRoutes":[],"excludeRoutes":["1.2.3.4/32"]})"));
        QCOMPARE(chainModeName(ChainMode::devnet), QString("devnet"));
        QCOMPARE(chainModeFromName("devnet"), std::optional<ChainMode>(ChainMode::devnet));
        // Unknown names such as "mainnet" give an empty optional rather than throwing.
        QVERIFY(!chainModeFromName("mainnet"));
    }

    void engineEnvelope() {
        // Null msg and data become empty optionals, and both are written back as null.
        const auto none = BaseReponse<TeamDevice>::fromJson(obj(R"({"code":200,"msg":null,"data":null})"));
        QCOMPARE(none.code, 200);
        QVERIFY(!none.msg);
        QVERIFY(!none.data);
        QCOMPARE(none.toJsonText(), QByteArray(R"({"code":200,"msg":null,"data":null})"));

        const auto dev = BaseReponse<TeamDevice>::fromJson(
            parseJsonObject(QByteArray(R"({"code":200,"msg":"ok","data":)") + kDevice + "}"));
        QCOMPARE(dev.data->name, QString("pc"));
        QVERIFY(dev.toJsonText().startsWith(R"({"code":200,"msg":"ok","data":{"name":"pc",)"));

        // For a payload type without its own fromJson, the caller passes a reader lambda, and
        // toJsonText then needs a matching writer that returns OrderedJson.
        const auto text = BaseReponse<QString>::fromJson(obj(R"({"code":1,"data":"x"})"),
                                                         [](const QJsonValue& v) { return v.toString(); });
        QCOMPARE(*text.data, QString("x"));
        QCOMPARE(text.toJsonText([](const QString& s) { return OrderedJson(s); }),
                 QByteArray(R"({"code":1,"msg":null,"data":"x"})"));

        // These three calls must throw: "code" is missing, "data" is an array where a device
        // object is expected, and "code" is a string.
        QVERIFY_THROWS_EXCEPTION(ModelError, BaseReponse<TeamDevice>::fromJson(obj(R"({"msg":"x"})")));
        QVERIFY_THROWS_EXCEPTION(ModelError,
                                 BaseReponse<TeamDevice>::fromJson(obj(R"({"code":200,"data":[1]})")));
        QVERIFY_THROWS_EXCEPTION(ModelError, BaseReponse<TeamDevice>::fromJson(obj(R"({"code":"200"})")));
    }

    // requiredInt accepts any JSON number with an integral value in qint64 range, so "1e3" reads
    // as 1000. A fraction, a value past the int64 maximum such as 1e19, or a bool must throw.
    void integers_data() {
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("value");
        QTest::newRow("plain") << QByteArray("42") << true << qint64(42);
        QTest::newRow("negative") << QByteArray("-3") << true << qint64(-3);
        QTest::newRow("max int64") << QByteArray("9223372036854775807") << true
                                   << qint64(9223372036854775807LL);
        QTest::newRow("exponent integral") << QByteArray("1e3") << true << qint64(1000);
        QTest::newRow("fraction") << QByteArray("0.5") << false << qint64(0);
        QTest::newRow("beyond int64") << QByteArray("1e19") << false << qint64(0);
        QTest::newRow("bool") << QByteArray("true") << false << qint64(0);
    }
    void integers() {
        QFETCH(QByteArray, number);
        QFETCH(bool, ok);
        QFETCH(qint64, value);
        const QJsonObject o = parseJsonObject("{\"id\":" + number + "}");
        // "Test" is the context label the reader passes to its error messages.
        const JsonReader r(o, "Test");
        if (ok) {
            QCOMPARE(r.requiredInt("id"), value);
        } else {
            QVERIFY_THROWS_EXCEPTION(ModelError, r.requiredInt("id"));
        }
    }

    // Empty, blank, truncated, top-level-array and non-JSON inputs must all raise ModelError
    // rather than return an empty object.
    void parseErrors_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("blank") << QByteArray(" \n");
        QTest::newRow("truncated") << QByteArray(R"({"a":)");
        QTest::newRow("array") << QByteArray("[1]");
        QTest::newRow("garbage") << QByteArray("\xff\xfe<html>");
    }
    void parseErrors() {
        QFETCH(QByteArray, text);
        QVERIFY_THROWS_EXCEPTION(ModelError, parseJsonObject(text, "engine answer"));
    }

    void orderedJsonText() {
        OrderedJson j = OrderedJson::object();
        j.insert("z", "quote\" back\\ nl\n tab\t ctl\x01 ü 中");
        j.insert("a", 1.25);
        j.insert("m", 3.0);
        j.insert("n", OrderedJson());
        // Inserting an existing key replaces its value but leaves the key where it was first
        // inserted, so "z" still comes first.
        j.insert("z", "replaced \x1f"); // keeps its first position
        const QByteArray text = j.toCompact();
        QCOMPARE(text, QByteArray(R"({"z":"replaced \u001f","a":1.25,"m":3,"n":null})"));
        // Parsing the compact text with Qt must give the same object as toJsonObject, which shows
        // the escapes are valid JSON.
        QCOMPARE(QJsonDocument::fromJson(text).object(), j.toJsonObject());

        OrderedJson s = OrderedJson::object();
        s.insert("s", "quote\" back\\ nl\n tab\t ctl\x01 ü 中");
        // Quote, backslash, newline, tab, a control byte and non-ASCII UTF-8 must all come back
        // unchanged after a parse.
        QCOMPARE(QJsonDocument::fromJson(s.toCompact()).object().value("s").toString(),
                 QString::fromUtf8("quote\" back\\ nl\n tab\t ctl\x01 ü 中"));
        // The large integer must be written digit for digit, not rounded through a double.
        const QJsonObject big = obj(R"({"i":9007199254740993,"d":0.1,"b":false,"l":[null,"x"]})");
        // fromJson over a QJsonObject takes Qt's sorted key order (b, d, i, l), not the order in
        // the source text.
        QCOMPARE(OrderedJson::fromJson(big).toCompact(),
                 QByteArray(R"({"b":false,"d":0.1,"i":9007199254740993,"l":[null,"x"]})"));
    }
};

// The moc include below is required because TestModels declares Q_OBJECT inside this .cpp file, so
// its meta-object code must be compiled here.
PLOVERA_TEST_MAIN(TestModels)
#include "test_models.moc"
