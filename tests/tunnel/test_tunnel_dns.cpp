/*
 * Tests how DnsController builds its three resolver lists, the DNS request it posts to the engine,
 * its host table, its setDNS failure handling and dnsResolve's lookups over a DoH resolver. Each
 * test first makes a fresh TunnelFixture and then sets the current system with Os::setCurrent. It
 * then seeds the cached data, configuration, own device, engine replies or HTTP replies that the
 * controller reads when called. The static DnsController functions run next, with coroutines
 * driven to completion by TestWait::run. Results are checked against data rows and against what
 * the fixture recorded: logs, debug lines, toasts, engine request bodies and requested URLs.
 */
#include "app/core/controllers/dns_controller.h"
#include "test_env.h"
#include "tunnel_fakes.h"

#include <QTest>

// Registering OsKind as a metatype lets it serve as a QTest column type and be read back with
// QFETCH.
Q_DECLARE_METATYPE(OsKind)

namespace {
using Items = QList<QPair<QString, QString>>;

// Turns the name/addresses pairs from getHosts into a JSON object, so that a whole table compares
// in one QCOMPARE. QJsonObject::insert replaces an existing key, so a name that appears twice
// keeps only its last address list.
QJsonObject hostsTable(const QList<QPair<QString, QStringList>>& table) {
    QJsonObject o;
    for (const auto& [k, v] : table)
        o.insert(k, QJsonArray::fromStringList(v));
    return o;
}

// Reads back the body the fake engine recorded for "POST /config/dns". A missing or unparsable
// body gives an empty object, so the later field checks fail instead of crashing.
QJsonObject sentDns(const TunnelFixture& f) {
    return QJsonDocument::fromJson(f.engine->bodyOf("POST /config/dns").toUtf8()).object();
}

// A canned HTTP answer that the fixture's getter returns for a host name: the status and the raw
// body.
HttpGetter::Reply httpReply(int status, const QByteArray& body) {
    return HttpGetter::Reply{status, body};
}
} // namespace

class TestTunnelDns : public QObject {
    Q_OBJECT
private slots:
    // The three resolver lists from the cached Vrek data and configuration, per system.
    void resolverLists_data() {
        QTest::addColumn<OsKind>("os");
        QTest::addColumn<QJsonValue>("vrekDns"); // null: no cached Vrek data
        QTest::addColumn<Items>("config");       // empty with `noConfig`: no cached configuration
        QTest::addColumn<bool>("noConfig");
        QTest::addColumn<bool>("selectExit");
        QTest::addColumn<QStringList>("byConfig");
        QTest::addColumn<QStringList>("forSdk");
        QTest::addColumn<QStringList>("forSystem");
        // The fallback resolvers in the order the lists are expected to hold them.
        const QStringList defaults{"8.8.8.8", "114.114.114.114", "1.1.1.1"};
        // The tunnel's own resolver placed ahead of the fallbacks, as iOS expects when an exit is
        // chosen or magic DNS is on.
        const QStringList withTunnel = QStringList{"100.100.100.100"} + defaults;
        QTest::newRow("nothing cached windows") << OsKind::Windows << QJsonValue() << Items{} << true << false
                                                << defaults << defaults << defaults;
        QTest::newRow("nothing cached macos")
            << OsKind::MacOS << QJsonValue() << Items{} << true << false << defaults << defaults << defaults;
        // With nothing cached, Android, Linux and iOS expect an empty system list, while Windows
        // and macOS expect the fallbacks.
        QTest::newRow("nothing cached android") << OsKind::Android << QJsonValue() << Items{} << true << false
                                                << defaults << defaults << QStringList{};
        QTest::newRow("nothing cached linux") << OsKind::Linux << QJsonValue() << Items{} << true << false
                                              << defaults << defaults << QStringList{};
        QTest::newRow("nothing cached ios") << OsKind::IOS << QJsonValue() << Items{} << true << false
                                            << defaults << defaults << QStringList{};
        QTest::newRow("ios exit chosen")
            << OsKind::IOS << QJsonValue() << Items{} << true << true << defaults << defaults << withTunnel;
        // With is_enable_dns "0", byConfig and forSystem still take the network's list, but the
        // SDK keeps the fallbacks.
        QTest::newRow("dns disabled keeps defaults upstream")
            << OsKind::Windows << QJsonValue(QJsonArray{"9.9.9.9"}) << Items{{"is_enable_dns", "0"}} << false
            << false << QStringList{"9.9.9.9"} << defaults << QStringList{"9.9.9.9"};
        QTest::newRow("dns enabled uses the network's resolvers")
            << OsKind::Linux << QJsonValue(QJsonArray{"100.100.100.100", "9.9.9.9"})
            << Items{{"is_enable_dns", "1"}} << false << false << QStringList{"100.100.100.100", "9.9.9.9"}
            << QStringList{"9.9.9.9"} << QStringList{"100.100.100.100"};
        // Removing the tunnel resolver from a list that holds only it leaves nothing, so forSdk
        // falls back to the defaults.
        QTest::newRow("only the tunnel resolver gives the defaults")
            << OsKind::Android << QJsonValue(QJsonArray{"100.100.100.100"}) << Items{{"is_enable_dns", "1"}}
            << false << false << QStringList{"100.100.100.100"} << defaults << QStringList{"100.100.100.100"};
        QTest::newRow("magic dns on ios") << OsKind::IOS << QJsonValue() << Items{{"magic_dns", "1"}} << false
                                          << false << defaults << defaults << withTunnel;
        QTest::newRow("config with neither switch")
            << OsKind::Linux << QJsonValue() << Items{{"magic_dns", "0"}} << false << false << defaults
            << defaults << QStringList{};
        QTest::newRow("the network's resolvers of either family")
            << OsKind::Windows
            << QJsonValue(QJsonArray{"9.9.9.9", "0.0.0.0/0", "not-an-ip; rm -rf /", "2001:db8::1"})
            << Items{{"is_enable_dns", "1"}} << false << false << QStringList{"9.9.9.9", "2001:db8::1"}
            << QStringList{"9.9.9.9", "2001:db8::1"} << QStringList{"9.9.9.9", "2001:db8::1"};
        const QStringList v6{"2001:4860:4860::8888", "2606:4700:4700::1111"};
        QTest::newRow("all-IPv6 resolvers on windows")
            << OsKind::Windows << QJsonValue(QJsonArray::fromStringList(v6)) << Items{{"is_enable_dns", "1"}}
            << false << false << v6 << v6 << v6;
        QTest::newRow("all-IPv6 resolvers on macos")
            << OsKind::MacOS << QJsonValue(QJsonArray::fromStringList(v6)) << Items{} << true << false << v6
            << v6 << v6;
        QTest::newRow("all-IPv6 resolvers on linux")
            << OsKind::Linux << QJsonValue(QJsonArray::fromStringList(v6)) << Items{{"is_enable_dns", "1"}}
            << false << false << v6 << v6 << QStringList{"100.100.100.100"};
        QTest::newRow("all-IPv6 resolvers on ios, exit chosen")
            << OsKind::IOS << QJsonValue(QJsonArray::fromStringList(v6)) << Items{} << true << true << v6
            << v6 << QStringList{"100.100.100.100"} + v6;
        QTest::newRow("mixed families and the tunnel resolver, order kept")
            << OsKind::Android << QJsonValue(QJsonArray{"fd7a:115c:a1e0::53", "100.100.100.100", "8.8.4.4"})
            << Items{{"is_enable_dns", "1"}} << false << false
            << QStringList{"fd7a:115c:a1e0::53", "100.100.100.100", "8.8.4.4"}
            << QStringList{"fd7a:115c:a1e0::53", "8.8.4.4"} << QStringList{"100.100.100.100"};
        // When every entry is refused, all three lists come out empty rather than the fallbacks.
        // An empty list is kept too, though forSdk gives the defaults there.
        QTest::newRow("refused resolvers are not replaced by public ones")
            << OsKind::Windows << QJsonValue(QJsonArray{"0.0.0.0/0", "dns.example", "fe80::1%en0"})
            << Items{{"is_enable_dns", "1"}} << false << false << QStringList{} << QStringList{}
            << QStringList{};
        QTest::newRow("the tunnel resolver beside a refused one")
            << OsKind::MacOS << QJsonValue(QJsonArray{"100.100.100.100", "2001:db8::1/64"}) << Items{} << true
            << false << QStringList{"100.100.100.100"} << QStringList{} << QStringList{"100.100.100.100"};
        QTest::newRow("empty list is kept") << OsKind::MacOS << QJsonValue(QJsonArray{}) << Items{} << true
                                            << false << QStringList{} << defaults << QStringList{};
    }
    // Fills the cached state from the row and then asks the controller for all three lists.
    void resolverLists() {
        QFETCH(OsKind, os);
        QFETCH(QJsonValue, vrekDns);
        QFETCH(Items, config);
        QFETCH(bool, noConfig);
        QFETCH(bool, selectExit);
        TunnelFixture f;
        Os::setCurrent(os);
        // A null column means no cached data at all, which differs from data holding an empty
        // array.
        if (!vrekDns.isNull())
            f.setVrekData(QJsonObject{{"userkey", "03user"}, {"vrek_config_dns", vrekDns}});
        // Rows with noConfig set store no configuration, so the controller sees none rather than
        // an empty one.
        if (!noConfig)
            f.setVrekConfig(config);
        // The last argument is the own device's exit address, left empty when no exit is chosen.
        f.setOwn(
            TunnelFixture::device("me", "100.64.0.5/32", "02pub", {}, 0, selectExit ? "100.64.0.9" : ""));
        QTEST(DnsController::dnsByConfig(), "byConfig");
        QTEST(DnsController::dnsForSdk(), "forSdk");
        QTEST(DnsController::dnsForSystem(), "forSystem");
    }

    // Each refused resolver is logged once per reading, by what it was; the kept ones are not.
    void refusedResolversAreLogged() {
        TunnelFixture f;
        Os::setCurrent(OsKind::Windows);
        // Of the four entries only "2001:db8::1" is an address. The others are an IPv4 range, an
        // IPv6 prefix above 128 and an address with trailing command text.
        f.setVrekData(QJsonObject{
            {"vrek_config_dns", QJsonArray{"2001:db8::1", "10.0.0.0/8", "fd00::/129", "1.2.3.4; reboot"}}});
        QCOMPARE(DnsController::dnsByConfig(), QStringList{"2001:db8::1"});
        // Each dropped entry gives one warning, in list order, naming its reason; the kept address
        // gives none.
        QCOMPARE(
            f.logs.filter("W dnsByConfig: dropped "),
            (QStringList{
                R"(W dnsByConfig: dropped "10.0.0.0/8" (an IPv4 range), expected an IP address)",
                R"(W dnsByConfig: dropped "fd00::/129" (an IPv6 prefix above 128), expected an IP address)",
                R"(W dnsByConfig: dropped "1.2.3.4; reboot" (not an IP address), expected an IP address)"}));
        // Clearing the logs makes the next check see only what dnsForSdk writes.
        f.logs.clear();
        // A list holding only a host name leaves no usable resolver, so dnsForSdk returns empty
        // and warns once.
        f.setVrekData(QJsonObject{{"vrek_config_dns", QJsonArray{"dns.example"}}});
        QCOMPARE(DnsController::dnsForSdk(), QStringList{});
        QVERIFY2(
            f.hasLog(
                "W dnsForSdk: none of the network's resolvers is an IP address, no upstream resolver is set"),
            qPrintable(f.logs.join('\n')));
    }

    // The DNS request per system: the host table from the engine (later names win), the magic
    // domain's own entry, "localhost.qiv" on phones, the search domain and route on macOS only.
    void setDnsRequest_data() {
        // Columns: the system, the magic_dns_domains value, the expected host table and the
        // expected search domains and Routes joined as compact JSON text.
        QTest::addColumn<OsKind>("os");
        QTest::addColumn<QString>("magic"); // "<none>": no "magic_dns_domains" item
        QTest::addColumn<QJsonObject>("hosts");
        QTest::addColumn<QString>("searchAndRoutes");
        const QJsonObject base{{"nas.", QJsonArray{"100.64.0.7"}}, {"pi.", QJsonArray{"100.64.0.8"}}};
        // Copies the base table and adds the row's extra names, overwriting any equal key.
        auto with = [&](const QJsonObject& extra) {
            QJsonObject o = base;
            for (auto it = extra.begin(); it != extra.end(); ++it)
                o.insert(it.key(), it.value());
            return o;
        };
        QTest::newRow("windows") << OsKind::Windows << ".home.arpa"
                                 << with({{"local.home.arpa.", QJsonArray{"100.64.0.5"}}}) << R"([] null)";
        // On macOS the leading dot of ".home.arpa" is dropped. "home.arpa." then becomes the one
        // search domain, routed to 100.100.100.100.
        QTest::newRow("macos leading dot")
            << OsKind::MacOS << ".home.arpa" << with({{"local.home.arpa.", QJsonArray{"100.64.0.5"}}})
            << R"(["home.arpa."] {"home.arpa.":[{"Addr":"100.100.100.100"}]})";
        // Without a magic domain item the domain is empty, giving the host "local.." and the
        // search domain ".".
        QTest::newRow("macos no domain")
            << OsKind::MacOS << "<none>" << with({{"local..", QJsonArray{"100.64.0.5"}}})
            << R"(["."] {".":[{"Addr":"100.100.100.100"}]})";
        // Android also maps "localhost.qiv." to the own address.
        QTest::newRow("android") << OsKind::Android << "home.arpa"
                                 << with({{"local.home.arpa.", QJsonArray{"100.64.0.5"}},
                                          {"localhost.qiv.", QJsonArray{"100.64.0.5"}}})
                                 << R"([] null)";
        QTest::newRow("linux") << OsKind::Linux << "home.arpa"
                               << with({{"local.home.arpa.", QJsonArray{"100.64.0.5"}}}) << R"([] null)";
    }
    void setDnsRequest() {
        QFETCH(OsKind, os);
        QFETCH(QString, magic);
        QFETCH(QJsonObject, hosts);
        QFETCH(QString, searchAndRoutes);
        TunnelFixture f;
        Os::setCurrent(os);
        f.setOwn(TunnelFixture::device("me", "100.64.0.5/32", "02pub"));
        Items items{{"is_enable_dns", "1"}};
        if (magic != "<none>")
            items << qMakePair(QString("magic_dns_domains"), magic);
        f.setVrekConfig(items);
        f.setVrekData(QJsonObject{{"vrek_config_dns", QJsonArray{"9.9.9.9", "100.100.100.100"}}});
        // Three host records with "nas" repeated. The expected tables show that the later record
        // wins and that each name gets a trailing dot.
        f.engine->replies["/config/hosts"] =
            reply200(QJsonArray{QJsonObject{{"name", "nas"}, {"ip", "100.64.0.6"}},
                                QJsonObject{{"name", "pi"}, {"ip", "100.64.0.8"}},
                                QJsonObject{{"name", "nas"}, {"ip", "100.64.0.7"}}});
        QVERIFY(TestWait::run(DnsController::setDNS()));
        const QJsonObject sent = sentDns(f);
        QCOMPARE(sent.value("DefaultResolvers").toArray(), (QJsonArray{QJsonObject{{"Addr", "9.9.9.9"}}}));
        QCOMPARE(sent.value("Hosts").toObject(), hosts);
        QCOMPARE(sent.value("OnlyIPv6"), QJsonValue(false));
        // SearchDomains is serialised to compact text so that it and Routes compare as one string.
        const QString search = QString::fromUtf8(
            QJsonDocument(sent.value("SearchDomains").toArray()).toJson(QJsonDocument::Compact));
        const QJsonValue routes = sent.value("Routes");
        // Routes is null on every system except macOS, so it is written as "null" rather than
        // serialised.
        const QString routesText =
            routes.isNull()
                ? QString("null")
                : QString::fromUtf8(QJsonDocument(routes.toObject()).toJson(QJsonDocument::Compact));
        QCOMPARE(search + " " + routesText, searchAndRoutes);
        // The exact key order of the request body.
        QVERIFY(f.engine->bodyOf("POST /config/dns").startsWith(R"({"DefaultResolvers":)"));
    }

    // The host table comes from the center's map while the engine is not the source; the engine's
    // envelope code is not judged.
    void hostsSources() {
        TunnelFixture f;
        Os::setCurrent(OsKind::MacOS);
        // While the engine reports itself as the API source, the host table comes from the
        // center's reply, and the engine is never asked for /config/hosts.
        f.engine->apiSource = true;
        f.center->next =
            reply200(QJsonObject{{"userkey", "03user"},
                                 {"hosts", QJsonArray{QJsonObject{{"name", "tv"}, {"ip", "100.64.0.9"}}}},
                                 {"devices", QJsonArray{}}});
        auto table = TestWait::run(DnsController::getHosts());
        QCOMPARE(hostsTable(table), (QJsonObject{{"tv.", QJsonArray{"100.64.0.9"}}}));
        QVERIFY(!f.engine->paths().contains("GET /config/hosts"));

        f.engine->apiSource = false;
        f.engine->replies["/config/hosts"] = replyFail(500, QString("busy"));
        // The failing reply still carries data, and the table is built from that data.
        f.engine->replies["/config/hosts"].data =
            QJsonArray{QJsonObject{{"name", "nas"}, {"ip", "100.64.0.6"}}};
        table = TestWait::run(DnsController::getHosts());
        QCOMPARE(hostsTable(table), (QJsonObject{{"nas.", QJsonArray{"100.64.0.6"}}}));
    }

    // setDNS never raises: an engine that does not answer, or a code other than 200, is false
    // without a toast.
    void setDnsFailures() {
        TunnelFixture f;
        Os::setCurrent(OsKind::Windows);
        // The first failure is a 500 reply to the DNS post; the second is an engine that no longer
        // answers.
        f.engine->replies["/config/dns"] = replyFail(500, QString("no"));
        QVERIFY(!TestWait::run(DnsController::setDNS()));
        f.engine->alive = false;
        QVERIFY(!TestWait::run(DnsController::setDNS()));
        QVERIFY(f.toasts.isEmpty());
        // Exactly one of the two failures leaves a "setDNS error: " debug line.
        QVERIFY(f.debugs.filter("setDNS error: ").size() == 1);
    }

    // Only records holding an IP address of either family are kept: a resolver's answer becomes a
    // route, so a lying one cannot hand over a network, a command text or a name.
    void resolve_data() {
        // Columns: the HTTP status, the DoH JSON body, the addresses expected back and how many
        // answers are logged as dropped.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("answer");
        QTest::addColumn<int>("dropped");
        // The type 5 record holds a name, not an address, so it is dropped and counted once.
        QTest::newRow("an alias and an address")
            << 200
            << QByteArray(
                   R"({"Status":0,"Answer":[{"type":5,"data":"edge.example."},{"type":1,"data":"203.0.113.7"}]})")
            << QStringList{"203.0.113.7"} << 1;
        // Three of the four are dropped: a range, command text, and an address followed by a
        // newline and more text.
        QTest::newRow("lying resolver")
            << 200
            << QByteArray(
                   R"({"Answer":[{"type":1,"data":"0.0.0.0/0"},{"type":1,"data":"not-an-ip; rm -rf /"},)"
                   R"({"type":1,"data":"192.0.2.9"},{"type":1,"data":"192.0.2.10
-A"}]})") << QStringList{"192.0.2.9"}
            << 3;
        // All seven are dropped: a leading zero, an octet above 255, three octets, a sign, a zone
        // index, a prefix and a number instead of text.
        QTest::newRow("not an address of either family")
            << 200
            << QByteArray(
                   R"({"Answer":[{"type":1,"data":"010.0.0.1"},{"type":1,"data":"1.2.3.256"},)"
                   R"({"type":1,"data":"1.2.3"},{"type":1,"data":"+1.2.3.4"},{"type":28,"data":"fe80::1%en0"},)"
                   R"({"type":28,"data":"::1/128"},{"type":1,"data":7}]})")
            << QStringList{} << 7;
        // The record type is not checked; an address with no type or a mismatched type, including
        // an IPv4-mapped IPv6 one, is kept.
        QTest::newRow("addresses whatever the record type")
            << 200
            << QByteArray(R"({"Answer":[{"data":"192.0.2.1"},{"type":28,"data":"2001:db8::7"},)"
                          R"({"type":1,"data":"::ffff:192.0.2.3"}]})")
            << QStringList{"192.0.2.1", "2001:db8::7", "::ffff:192.0.2.3"} << 0;
        // Blanks around an address are trimmed before the check.
        QTest::newRow("blanks around an address")
            << 200 << QByteArray(R"({"Answer":[{"type":1,"data":" 192.0.2.2 "}]})")
            << QStringList{"192.0.2.2"} << 0;
        // A body without Answer, an empty Answer, a non-object, non-JSON or a non-200 status all
        // give an empty answer and no drop lines.
        QTest::newRow("no Answer") << 200 << QByteArray(R"({"Status":3})") << QStringList{} << 0;
        QTest::newRow("empty Answer") << 200 << QByteArray(R"({"Answer":[]})") << QStringList{} << 0;
        QTest::newRow("not an object") << 200 << QByteArray("[1,2]") << QStringList{} << 0;
        QTest::newRow("not json") << 200 << QByteArray("<html>") << QStringList{} << 0;
        QTest::newRow("http error") << 503 << QByteArray(R"({"Answer":[{"type":1,"data":"1.2.3.4"}]})")
                                    << QStringList{} << 0;
    }
    void resolve() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, dropped);
        TunnelFixture f;
        // Sets the DoH base URL that the query is built on.
        TunnelDeps::setDohResolver("https://doh.test");
        // The fake HTTP getter answers by the queried name, with a trailing dot.
        f.http->byName["relay.example.com."] = httpReply(status, body);
        QTEST(TestWait::run(dnsResolve("relay.example.com.")), "answer");
        // Exactly one request is made, and it always asks for type=1, even though AAAA answers are
        // accepted.
        QCOMPARE(f.http->urls, (QStringList{"https://doh.test/resolve?name=relay.example.com.&type=1"}));
        const QStringList lines =
            f.logs.filter(QStringLiteral("W dnsResolve: \"relay.example.com.\": dropped answer "));
        QCOMPARE(lines.size(), dropped);
        // Each drop line stays on one line, so a newline inside an answer cannot start a second
        // log line.
        for (const QString& l : lines)
            QVERIFY2(!l.contains(QLatin1Char('\n')), qPrintable(l));
    }

    // A host name cannot add query parameters to the resolver's URL.
    void resolveKeepsTheNameOneValue() {
        TunnelFixture f;
        TunnelDeps::setDohResolver("https://doh.test");
        // The "&", "=" and "#" in the name are percent-encoded, so the name stays one parameter
        // and type=1 stays the only type.
        TestWait::run(dnsResolve("a.example.&type=28#x"));
        QCOMPARE(f.http->urls,
                 (QStringList{"https://doh.test/resolve?name=a.example.%26type%3D28%23x&type=1"}));
    }
};

// The test class with Q_OBJECT is defined in this .cpp, so its moc output is included right after
// it.
PLOVERA_TEST_MAIN(TestTunnelDns)
#include "test_tunnel_dns.moc"
