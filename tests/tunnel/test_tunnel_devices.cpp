#include "app/core/controllers/data_source.h"
#include "app/core/controllers/devices_controller.h"
#include "app/core/controllers/team_controller.h"
#include "test_env.h"
#include "tunnel_fakes.h"

#include <QTest>

namespace {

QJsonObject service(int id, const QString& deviceName, const QString& deviceIp) {
    return QJsonObject{{"id", id},
                       {"name", "svc" + QString::number(id)},
                       {"device", QJsonObject{{"id", id}, {"name", deviceName}, {"ipaddress", deviceIp}}}};
}

// The center's network map with encrypted device names and addresses and one relay node.
QJsonObject networkMap() {
    return QJsonObject{
        {"userkey", "03user"},
        {"hosts", QJsonArray{}},
        {"services",
         QJsonArray{service(1, "enc:nas", "enc:100.64.0.6"), service(2, "enc:pi", "enc:100.64.0.7")}},
        {"derp",
         QJsonArray{
             derp(1, QJsonObject{{"1", region(1, QJsonArray{node("1a", "relay.example", "203.0.113.1")})}})}},
        {"devices", QJsonArray{TunnelFixture::device("enc:slow", "enc:100.64.0.5/32", "02pub"),
                               TunnelFixture::device("enc:nas", "enc:100.64.0.6/32", "02nas"),
                               TunnelFixture::device("enc:pi", "enc:100.64.0.7/32", "02pi")}}};
}

QStringList names(const QList<TeamDevice>& list) {
    QStringList out;
    for (const TeamDevice& d : list)
        out << d.name;
    return out;
}

// Runs a task while the fake clock moves on, so delays inside it pass.
template <typename T> T drive(TunnelFixture& f, QCoro::Task<T>&& task) {
    for (int i = 0; i < 40 && !task.isReady(); ++i)
        f.clock->advance(250);
    return TestWait::run(std::move(task));
}

} // namespace

class TestTunnelDevices : public QObject {
    Q_OBJECT
private slots:
    // All devices are decrypted at the same time and keep their order (the first one finishes
    // last); the services' devices are decrypted after them, one after the other.
    void teamInfoDecryptionOrder() {
        TunnelFixture f;
        f.identity->decryptDelayMs["slow"] = 500;
        f.center->next = reply200(networkMap());
        const auto info = drive(f, TeamController::getTeamInfo());
        QVERIFY(info);
        QCOMPARE(f.center->calls, (QStringList{"02pub|03user"}));
        QCOMPARE(names(info->devices), (QStringList{"slow", "nas", "pi"}));
        QCOMPARE(info->devices.at(0).ipaddress, QString("100.64.0.5/32"));
        QCOMPARE(f.identity->finished,
                 (QStringList{"device nas", "device pi", "device slow", "service nas", "service pi"}));
        QCOMPARE(info->services->at(1).device.ipaddress, QString("100.64.0.7"));
        QCOMPARE(f.identity->calls.count("decrypt MASTER"), 3);
        // The relay entry of the map is read with its nodes.
        QCOMPARE(info->derp.size(), 1);
        QCOMPARE(info->derp.at(0).data.regions.value("1").nodes.at(0).ipv4, QString("203.0.113.1"));
    }

    // Whose keys open the map: a sub device its own with the cached user key, a main device the
    // wallet given or else the current one.
    void teamInfoCredentials_data() {
        QTest::addColumn<bool>("sub");
        QTest::addColumn<bool>("cachedUser");
        QTest::addColumn<bool>("givenWallet");
        QTest::addColumn<QString>("centerCall");
        QTest::addColumn<QString>("identityCall");
        QTest::addColumn<QString>("key");
        QTest::newRow("sub with cache") << true << true << false << "02pub|03cached"
                                        << "sub aa11"
                                        << "MASTER";
        QTest::newRow("sub without cache") << true << false << false << "02pub|"
                                           << "sub aa11"
                                           << "MASTER";
        QTest::newRow("main current wallet") << false << false << false << "02pub|03user"
                                             << "main"
                                             << "MASTER";
        QTest::newRow("main given wallet") << false << false << true << "02pub|03given"
                                           << ""
                                           << "MK";
    }
    void teamInfoCredentials() {
        QFETCH(bool, sub);
        QFETCH(bool, cachedUser);
        QFETCH(bool, givenWallet);
        QFETCH(QString, identityCall);
        QFETCH(QString, key);
        TunnelFixture f;
        f.identity->sub = sub;
        if (cachedUser)
            f.setVrekData(QJsonObject{{"userkey", "03cached"}});
        f.center->next = reply200(networkMap());
        std::optional<TeamCredentials> wallet;
        if (givenWallet)
            wallet = TeamCredentials{"MK", "03given"};
        const auto info = drive(f, TeamController::getTeamInfo(wallet));
        QVERIFY(info);
        QTEST(f.center->calls.value(0), "centerCall");
        QCOMPARE(f.identity->calls.value(0).startsWith("decrypt") ? QString() : f.identity->calls.value(0),
                 identityCall);
        QVERIFY(f.identity->calls.contains("decrypt " + key));
    }

    void teamInfoFailures_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("msg"); // "<none>": absent
        QTest::addColumn<bool>("withData");
        QTest::addColumn<QStringList>("toasts");
        QTest::newRow("server message")
            << 500 << "map unavailable" << false << QStringList{"map unavailable"};
        QTest::newRow("no message") << 403 << "<none>" << false << QStringList{"error"};
        QTest::newRow("success without data") << 200 << "<none>" << false << QStringList{};
    }
    void teamInfoFailures() {
        QFETCH(int, code);
        QFETCH(QString, msg);
        TunnelFixture f;
        f.center->next = replyFail(code, msg == "<none>" ? std::nullopt : std::optional<QString>(msg));
        QVERIFY(!TestWait::run(TeamController::getTeamInfo()));
        QTEST(f.toasts, "toasts");
    }

    // A wallet that cannot be opened reaches the caller.
    void teamInfoWalletError() {
        TunnelFixture f;
        f.identity->walletFails = true;
        QCOMPARE(errorOf(TeamController::getTeamInfo()), QString("wallet locked"));
        QVERIFY(f.center->calls.isEmpty());
    }

    // The relay list from the engine or, on Apple systems without a running engine, from the map;
    // stored whatever it holds.
    void derps_data() {
        QTest::addColumn<bool>("apiSource");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("toasts");
        QTest::newRow("engine") << false << 200 << 2 << QStringList{};
        QTest::newRow("engine fails") << false << 500 << 0 << QStringList{"derp down"};
        QTest::newRow("center map") << true << 200 << 1 << QStringList{};
        QTest::newRow("center fails") << true << 500 << 0 << QStringList{"derp down"};
    }
    void derps() {
        QFETCH(bool, apiSource);
        QFETCH(int, code);
        QFETCH(int, count);
        TunnelFixture f;
        Platform::preferences().setStringList(StorageKeys::derpList, {"old"});
        f.engine->apiSource = apiSource;
        const QJsonObject regions{{"1", region(1, QJsonArray{node("1a", "relay.example", "203.0.113.1")})}};
        if (code == 200) {
            f.engine->replies["/config/derp"] = reply200(QJsonArray{derp(1, regions), derp(2, regions)});
            f.center->next = reply200(networkMap());
        } else {
            f.engine->replies["/config/derp"] = replyFail(code, QString("derp down"));
            f.center->next = replyFail(code, QString("derp down"));
        }
        const QList<Derp> list = TestWait::run(DataSource::getDerps());
        QCOMPARE(list.size(), count);
        QTEST(f.toasts, "toasts");
        const auto stored = Platform::preferences().getStringList(StorageKeys::derpList);
        QVERIFY(stored);
        QCOMPARE(stored->size(), count);
        if (count > 0)
            QCOMPARE(QJsonDocument::fromJson(stored->first().toUtf8()).object().value("id").toInt(), 1);
    }

    // Relay node addresses: an IPv4 as it is, a host name resolved (with its trailing dot), a node
    // with neither nothing; every text trimmed and given "/32" unless it has a prefix.
    void derpAddresses() {
        TunnelFixture f;
        const QJsonObject regions{
            {"1", region(1, QJsonArray{node("a", "a.relay", " 203.0.113.1 "), node("b", "b.relay", ""),
                                       node("c", "", "")})},
            {"2", region(2, QJsonArray{node("d", "d.relay.", ""), node("e", "", "198.51.100.7/32")})}};
        f.engine->replies["/config/derp"] = reply200(QJsonArray{derp(1, regions)});
        f.http->byName["b.relay."] = HttpGetter::Reply{
            200, R"({"Answer":[{"type":1,"data":"192.0.2.1"},{"type":1,"data":" 192.0.2.2 "}]})"};
        f.http->byName["d.relay."] = HttpGetter::Reply{200, R"({"Answer":[{"type":1,"data":""}]})"};
        const QStringList routes = TestWait::run(derpGetAllIpv4());
        QCOMPARE(routes, (QStringList{"203.0.113.1/32", "192.0.2.1/32", "192.0.2.2/32", "198.51.100.7/32"}));
        QCOMPARE(f.http->urls.size(), 2);
        QVERIFY(f.http->urls.at(1).contains("name=d.relay.&"));
        const QList<Node> nodes = TestWait::run(derpGetAllNodes());
        QCOMPARE(nodes.size(), 5);
        QCOMPARE(nodes.at(3).name, QString("d"));
    }

    // Relay node addresses from the map or the engine are kept out of the tunnel: only single hosts
    // of either family pass (a range such as 0.0.0.0/0 would take all traffic past the tunnel), an
    // IPv6 one as "/128"; the rest is dropped with a warning.
    void derpAddressesAreChecked() {
        TunnelFixture f;
        const QJsonObject regions{
            {"1", region(1, QJsonArray{node("a", "", "203.0.113.1"), node("b", "", "0.0.0.0/0"),
                                       node("c", "", "203.0.113.300"), node("d", "", "2001:db8::1"),
                                       node("e", "", "198.51.100.0/24"), node("f", "", "1.2.3.4; reboot"),
                                       node("g", "", "198.51.100.7/32")})}};
        f.engine->replies["/config/derp"] = reply200(QJsonArray{derp(1, regions)});
        QCOMPARE(TestWait::run(derpGetAllIpv4()),
                 (QStringList{"203.0.113.1/32", "2001:db8::1/128", "198.51.100.7/32"}));
        QCOMPARE(
            f.logs.filter(QStringLiteral("W derpGetAllIpv4: dropped ")),
            (QStringList{
                R"(W derpGetAllIpv4: dropped "0.0.0.0/0" (an IPv4 range), expected the route of one host)",
                R"(W derpGetAllIpv4: dropped "203.0.113.300/32" (not an IP address), expected the route of one host)",
                R"(W derpGetAllIpv4: dropped "198.51.100.0/24" (an IPv4 range), expected the route of one host)",
                R"(W derpGetAllIpv4: dropped "1.2.3.4; reboot/32" (not an IP address), expected the route of one host)"}));
    }

    void otherSubnetRoutes_data() {
        QTest::addColumn<int>("own"); // 0: none, 1: plain device, 2: exit device
        QTest::addColumn<QStringList>("routes");
        QTest::newRow("no own record") << 0 << QStringList{"10.1.0.0/16", "192.168.8.0/24", "172.16.0.0/12"};
        QTest::newRow("plain") << 1 << QStringList{"192.168.8.0/24", "172.16.0.0/12"};
        QTest::newRow("exit device") << 2 << QStringList{};
    }
    void otherSubnetRoutes() {
        QFETCH(int, own);
        TunnelFixture f;
        if (own)
            f.setOwn(TunnelFixture::device("me", "100.64.0.5/32", "02pub", {}, own == 2 ? 1 : 0));
        f.setEngineDevices(
            QJsonArray{TunnelFixture::device("me", "100.64.0.5/32", "02pub", {"10.1.0.0/16"}),
                       TunnelFixture::device("nas", "100.64.0.6/32", "02nas", {"192.168.8.0/24"}),
                       TunnelFixture::device("tv", "100.64.0.8/32", "02tv"),
                       TunnelFixture::device("pi", "100.64.0.7/32", "02pi", {"172.16.0.0/12"})});
        QTEST(TestWait::run(DevicesController::getOtherSubnetRoutes()), "routes");
        if (own == 2)
            QVERIFY(!f.engine->paths().contains("GET /config/devices"));
    }

    // Another device's routes reach the tunnel's routes when they are ranges of either family, in
    // their order; the rest is dropped and told in the log by what it was.
    void otherSubnetRoutesAreChecked() {
        TunnelFixture f;
        f.setOwn(TunnelFixture::device("me", "100.64.0.5/32", "02pub"));
        f.setEngineDevices(QJsonArray{
            TunnelFixture::device("me", "100.64.0.5/32", "02pub"),
            TunnelFixture::device("nas", "100.64.0.6/32", "02nas",
                                  {"192.168.8.0/24", "192.168.9.0/24 via 1.2.3.4", "10.0.0.0", "fd00::/8",
                                   "10.1.0.0/16", "fd00:1::/129", "2001:db8:0:1::/64"}),
            TunnelFixture::device("pi", "100.64.0.7/32", "02pi", {"2001:db8:0:2::/64", "10.2.0.0/40"})});
        QCOMPARE(TestWait::run(DevicesController::getOtherSubnetRoutes()),
                 (QStringList{"192.168.8.0/24", "fd00::/8", "10.1.0.0/16", "2001:db8:0:1::/64",
                              "2001:db8:0:2::/64"}));
        QCOMPARE(
            f.logs.filter(QStringLiteral("W subnetRoutes: dropped ")),
            (QStringList{
                R"(W subnetRoutes: dropped "192.168.9.0/24 via 1.2.3.4" (an IPv4 address with a prefix that is not a number), expected a route)",
                R"(W subnetRoutes: dropped "10.0.0.0" (an IPv4 address without a prefix), expected a route)",
                R"(W subnetRoutes: dropped "fd00:1::/129" (an IPv6 prefix above 128), expected a route)",
                R"(W subnetRoutes: dropped "10.2.0.0/40" (an IPv4 prefix above 32), expected a route)"}));
    }

    // A device list the engine cannot give (an error code, a broken entry, no engine) is empty and
    // never raises.
    void httpDevicesNeverFail() {
        TunnelFixture f;
        f.engine->replies["/config/devices"] = replyFail(500, QString("busy"));
        QVERIFY(TestWait::run(DevicesController::getHttpDevices()).isEmpty());
        f.setEngineDevices(QJsonArray{QJsonObject{{"name", "broken"}}});
        QVERIFY(TestWait::run(DevicesController::getHttpDevices()).isEmpty());
        f.engine->alive = false;
        QVERIFY(TestWait::run(DevicesController::getHttpDevices()).isEmpty());
        QVERIFY(f.toasts.isEmpty());
    }

    // The own record follows the network's data and is found by the device key pair's public key,
    // even when the stored record names another key.
    void updateDevicesFollowsTheKeyPair() {
        TunnelFixture f;
        f.setOwn(TunnelFixture::device("old name", "100.64.0.4/32", "02stale"));
        f.setEngineDevices(
            QJsonArray{TunnelFixture::device("other", "100.64.0.6/32", "02nas"),
                       TunnelFixture::device("renamed", "100.64.0.5/32", "02pub", {"10.0.0.0/8"})});
        TestWait::run(DevicesController::updateDevices());
        QCOMPARE(f.own()->value("name").toString(), QString("renamed"));
        QCOMPARE(f.own()->value("active").toInt(), 0);
        QCOMPARE(f.logouts, 0);
        QVERIFY(f.hasLog("W updateDevices: dKeyPair.pub(02pub) does not match deviceInfo.pubkey(02stale)"));
        QCOMPARE(f.logs.filter(QRegularExpression("^I deviceList: \\[")).size(), 1);
        QCOMPARE(Platform::preferences().getStringList(StorageKeys::deviceList)->size(), 2);
    }

    // A removed device disconnects a connected tunnel before logging out.
    void removedDeviceDisconnectsFirst() {
        TunnelFixture f;
        Os::setCurrent(OsKind::Windows);
        f.setOwn(TunnelFixture::device("me", "100.64.0.5/32", "02pub"));
        f.setEngineDevices(QJsonArray{TunnelFixture::device("me", "100.64.0.5/32", "02pub")});
        VpnController vpn;
        VpnController::setShared(&vpn);
        drive(f, vpn.controlVPNForWinAndMacHelper());
        QVERIFY(vpn.connected());
        f.engine->calls.clear();
        f.setEngineDevices(QJsonArray{TunnelFixture::device("other", "100.64.0.6/32", "02nas")});
        TestWait::run(DevicesController::updateDevices());
        VpnController::setShared(nullptr);
        QVERIFY(!vpn.connected());
        QCOMPARE(f.engine->paths(), (QStringList{"GET /config/devices", "GET /close"}));
        QCOMPARE(f.events.last(), QString("logout"));
        QCOMPARE(f.toasts.last(), QString("The current device no longer exists and is about to exit"));
    }
};

PLOVERA_TEST_MAIN(TestTunnelDevices)
#include "test_tunnel_devices.moc"
