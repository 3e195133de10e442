/*
 * Checks, with QTest data tables, the address helpers a tunnel device relies on. These are the
 * scan for the next free IPv4 address in a range, the conversions between dotted text, 32-digit
 * binary text and numbers, the checks that sort outside texts into addresses, routes and host
 * routes, and the trailing-dot and mask helpers. Most conversion rows tie ipStrToInt to the number
 * of ipStrToBin's text, so the two readers are held to agree on odd input. The last two tests run
 * getNextIp against the fakes of TunnelFixture, which answer the device list request and record
 * every call made.
 */
#include "app/core/controllers/ip_allocation.h"
#include "app/core/controllers/ip_utils.h"
#include "app/core/controllers/route_check.h"
#include "app/core/controllers/tail_dot.h"
#include "test_env.h"
#include "tunnel_fakes.h"

#include <QTest>

// Each private slot is one test case; a slot whose name ends in _data fills the rows of the slot
// of the same name, which reads them back with QFETCH or QTEST.
class TestTunnelAddresses : public QObject {
    Q_OBJECT
private slots:
    void ipNext_data() {
        QTest::addColumn<QString>("range");
        QTest::addColumn<QStringList>("excluded");
        QTest::addColumn<QString>("expected");
        const QStringList fixed{"100.100.100.100", "100.127.255.255"};
        QTest::newRow("first of /10") << "100.64.0.0/10" << fixed << "100.64.0.0";
        QTest::newRow("base taken") << "100.64.0.0/10" << (fixed + QStringList{"100.64.0.0/32"})
                                    << "100.64.0.1";
        QTest::newRow("suffix compared by address")
            << "100.64.0.0/10" << QStringList{"100.64.0.0/24", "100.64.0.1"} << "100.64.0.2";
        // Without a slash the range is a single address; if that one is taken, nothing else is
        // tried.
        QTest::newRow("no slash tries only base") << "10.0.0.5" << QStringList{"10.0.0.5"} << "";
        QTest::newRow("no slash free base") << "10.0.0.5" << QStringList{} << "10.0.0.5";
        QTest::newRow("/30 full") << "10.0.0.0/30"
                                  << QStringList{"10.0.0.0", "10.0.0.1", "10.0.0.2", "10.0.0.3"} << "";
        QTest::newRow("/30 last free")
            << "10.0.0.0/30" << QStringList{"10.0.0.0", "10.0.0.1", "10.0.0.2"} << "10.0.0.3";
        QTest::newRow("base not masked") << "100.64.0.7/10" << QStringList{} << "100.64.0.7";
        // A prefix above 32 leaves only the base address as a candidate, just as /32 would.
        QTest::newRow("prefix above 32 allows base") << "10.0.0.1/40" << QStringList{} << "10.0.0.1";
        QTest::newRow("prefix above 32 base taken") << "10.0.0.1/40" << QStringList{"10.0.0.1"} << "";
        // A prefix that does not read as a number counts as 32, so with the base taken nothing is
        // left.
        QTest::newRow("prefix not a number is 32") << "10.0.0.1/xx" << QStringList{"10.0.0.1"} << "";
        QTest::newRow("empty range") << "" << QStringList{} << "";
        QTest::newRow("scan stops at the last address")
            << "255.255.255.254/8" << QStringList{"255.255.255.254", "255.255.255.255"} << "";
    }
    // The global scope operator is needed because, inside the class, the slot named ipNext would
    // hide the free function of the same name.
    void ipNext() {
        QFETCH(QString, range);
        QFETCH(QStringList, excluded);
        QFETCH(QString, expected);
        QCOMPARE(::ipNext(range, excluded), expected);
    }

    void conversions() {
        QCOMPARE(ipStrToBin("100.64.0.1"), QString("01100100010000000000000000000001"));
        QCOMPARE(ipStrToBin("100.64.0.1/32"), QString("01100100010000000000000000000001"));
        QCOMPARE(ipStrToBin("1.2.3"), QString());
        QCOMPARE(ipStrToInt("1.2.3"), quint64(0));
        QCOMPARE(ipStrToInt("100.64.0.1"), quint64(0x64400001));
        QCOMPARE(ipStrToInt("a.b.c.d"), quint64(0));
        QCOMPARE(ipStrToInt("1.x.0.1"), quint64(0x01000001));
        // A binary text shorter than 32 digits is read as a plain number, so "1" becomes 0.0.0.1.
        QCOMPARE(ipBinToStr("1"), QString("0.0.0.1"));
        QCOMPARE(ipIntToStr(0x64400001), QString("100.64.0.1"));
        QCOMPARE(ipIntToStr(0), QString("0.0.0.0"));
        QCOMPARE(ipIntToStr(0xFFFFFFFF), QString("255.255.255.255"));
        // A piece above 255 keeps its wider binary form, as the text form does.
        QCOMPARE(ipStrToInt("0.0.1.300"), ipStrToBin("0.0.1.300").toULongLong(nullptr, 2));
    }

    // The number of an address text is its binary text read as a number, whatever the form.
    void addressNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint64>("expected");
        QTest::newRow("shortest") << "1.2.3.4" << quint64(0x01020304);
        QTest::newRow("zeros") << "0.0.0.0" << quint64(0);
        QTest::newRow("top") << "255.255.255.255" << quint64(0xFFFFFFFF);
        QTest::newRow("top with mask") << "255.255.255.255/32" << quint64(0xFFFFFFFF);
        QTest::newRow("mask") << "100.64.0.1/32" << quint64(0x64400001);
        QTest::newRow("other mask") << "100.64.0.1/10" << quint64(0x64400001);
        // Only the text before the first slash counts, whatever follows it, so "/", "/x.y" and
        // "//8" all leave the address as it is.
        QTest::newRow("empty mask") << "100.64.0.1/" << quint64(0x64400001);
        QTest::newRow("anything after the slash") << "100.64.0.1/x.y" << quint64(0x64400001);
        QTest::newRow("two slashes") << "10.0.0.1//8" << quint64(0x0A000001);
        QTest::newRow("leading zeros") << "010.001.000.009" << quint64(0x0A010009);
        QTest::newRow("four-digit zero piece") << "0000.0.0.1" << quint64(1);
        QTest::newRow("8 characters") << "1.2.3.45" << quint64(0x0102032D);
        QTest::newRow("16 characters with mask") << "100.100.100.1/32" << quint64(0x64646401);
        QTest::newRow("long tail") << "1.2.3.4/32 and more text after it" << quint64(0x01020304);
        QTest::newRow("piece of 256") << "1.2.3.256" << ipStrToBin("1.2.3.256").toULongLong(nullptr, 2);
        QTest::newRow("piece of 999 first") << "999.0.0.1" << ipStrToBin("999.0.0.1").toULongLong(nullptr, 2);
        QTest::newRow("empty piece") << "1..3.4" << quint64(0x01000304);
        QTest::newRow("empty piece, 8 characters") << "10.1..55" << quint64(0x0A010037);
        QTest::newRow("empty piece with mask") << "109..64.1/32" << quint64(0x6D004001);
        QTest::newRow("empty last piece") << "1.2.3." << quint64(0x01020300);
        QTest::newRow("empty first piece") << ".2.3.4" << quint64(0x00020304);
        QTest::newRow("letter piece") << "1.x.0.1" << quint64(0x01000001);
        // A trailing space and a leading plus sign are both accepted, since each piece goes
        // through the number parser.
        QTest::newRow("space after, read by the number parser") << "1.2.3.4 " << quint64(0x01020304);
        QTest::newRow("sign") << "+1.2.3.4" << quint64(0x01020304);
        // Fewer or more than four pieces before the slash gives 0; pieces after the slash do not
        // count.
        QTest::newRow("three pieces") << "1.2.3" << quint64(0);
        QTest::newRow("five pieces") << "1.2.3.4.5" << quint64(0);
        QTest::newRow("five pieces after the slash") << "1.2.3.4/5.6" << quint64(0x01020304);
        QTest::newRow("empty") << "" << quint64(0);
        // Only the ASCII dot and slash split the text: a fullwidth dot leaves three pieces, so the
        // text is 0, and a fullwidth slash leaves "4／32" as one piece that is no number, read as
        // 0, like the fullwidth 4 one row above, giving 0x01020300.
        QTest::newRow("wide digit") << QString::fromUtf8("1.2.3.４") << quint64(0x01020300);
        QTest::newRow("wide dot") << QString::fromUtf8("1.2.3．4") << quint64(0);
        QTest::newRow("wide slash") << QString::fromUtf8("1.2.3.4／32") << quint64(0x01020300);
    }
    void addressNumbers() {
        QFETCH(QString, text);
        QFETCH(quint64, expected);
        // Bad texts write "bad ip" to the debug output; not here.
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        // Both readers run while the silent handler is installed; the handler the test started
        // with is put back before the comparisons.
        const quint64 actual = ipStrToInt(text);
        const quint64 binary = ipStrToBin(text).toULongLong(nullptr, 2);
        qInstallMessageHandler(previous);
        QCOMPARE(actual, expected);
        QCOMPARE(actual, binary);
    }

    // Every character up to U+01FF and a few above, put in place of each character of an address
    // and inserted before each: the number is still the binary text's.
    void addressNumbersOfEveryCharacterAtEveryPlace() {
        // The list holds every code point from 0x0000 to 0x01FF, then eight chosen code points
        // above that range.
        QList<char16_t> characters;
        for (char16_t c = 0; c < 0x200; ++c)
            characters << c;
        characters << 0x0630 << 0x0660 << 0x2E2E << 0x8000 << 0xFF0E << 0xFF10 << 0xFF2F << 0xFFFF;
        // Bad texts write "bad ip" to the debug output; not here.
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        QString failure;
        for (const char* address :
             {"1.2.3.4", "10.0.0.5", "100.64.0.0/32", "100.127.255.255/32", "1.22.133.4/8"}) {
            const QString base = QString::fromLatin1(address);
            // Positions run up to and including size so that an insertion can also go after the
            // last character; a replacement exists only below size. Once a mismatch is recorded,
            // the position loop ends for every remaining address.
            for (qsizetype at = 0; at <= base.size() && failure.isEmpty(); ++at) {
                for (const char16_t c : characters) {
                    // QString(base) makes a copy, so the insertion and the replacement each act on
                    // a fresh text rather than on base itself.
                    QList<QString> texts{QString(base).insert(at, QChar(c))};
                    if (at < base.size())
                        texts << QString(base).replace(at, 1, QChar(c));
                    for (const QString& text : texts) {
                        const quint64 expected = ipStrToBin(text).toULongLong(nullptr, 2);
                        // Only the first mismatch is kept; ipStrToInt is called again just to put
                        // its value in the message.
                        if (ipStrToInt(text) != expected && failure.isEmpty())
                            failure = QStringLiteral("%1 (U+%2 at %3): %4, expected %5")
                                          .arg(text)
                                          .arg(uint(c), 4, 16, QLatin1Char('0'))
                                          .arg(at)
                                          .arg(ipStrToInt(text))
                                          .arg(expected);
                    }
                }
            }
        }
        qInstallMessageHandler(previous);
        // The message names the text, the code point in four hex digits, its position and both
        // numbers.
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // A /10 scan with 100,000 taken addresses in a row finds the next one.
    void largeExcludedSet() {
        QStringList excluded;
        excluded.reserve(100000);
        for (quint64 i = 0; i < 100000; ++i)
            excluded << ipIntToStr(0x64400000 + i);
        QCOMPARE(::ipNext("100.64.0.0/10", excluded), ipIntToStr(0x64400000 + 100000));
    }

    // The forms an outside address must have before it becomes a route, a resolver or a command
    // argument: an IP literal of either family, a prefix within its family's range where one is
    // written; the log tells what a refused text was.
    void routeForms_data() {
        // address means a literal without a prefix, route a literal with a prefix within its
        // family's range, host a route whose prefix is the full length of 32 or 128, and own
        // either of the first two; what is the text that describe returns.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("address");
        QTest::addColumn<bool>("route");
        QTest::addColumn<bool>("host");
        QTest::addColumn<bool>("own"); // the form a device's own address may have
        QTest::addColumn<QString>("what");
        QTest::newRow("address") << "192.0.2.1" << true << false << false << true
                                 << "an IPv4 address without a prefix";
        QTest::newRow("zeros") << "0.0.0.0" << true << false << false << true
                               << "an IPv4 address without a prefix";
        QTest::newRow("top") << "255.255.255.255" << true << false << false << true
                             << "an IPv4 address without a prefix";
        QTest::newRow("host route") << "192.0.2.1/32" << false << true << true << true
                                    << "an IPv4 route to one host";
        QTest::newRow("range") << "10.0.0.0/8" << false << true << false << true << "an IPv4 range";
        QTest::newRow("everything") << "0.0.0.0/0" << false << true << false << true << "an IPv4 range";
        // /33 and /129 are described as prefixes above the range, while /1280 is described as not
        // a number, so a prefix with more digits than its family allows is not read as a number at
        // all.
        QTest::newRow("prefix too long")
            << "10.0.0.0/33" << false << false << false << false << "an IPv4 prefix above 32";
        // A leading zero or an empty prefix is not a number here, unlike ipStrToInt, which accepts
        // 010 as 10.
        QTest::newRow("prefix with a zero") << "10.0.0.0/08" << false << false << false << false
                                            << "an IPv4 address with a prefix that is not a number";
        QTest::newRow("empty prefix") << "10.0.0.0/" << false << false << false << false
                                      << "an IPv4 address with a prefix that is not a number";
        QTest::newRow("piece too big")
            << "1.2.3.256" << false << false << false << false << "not an IP address";
        // A leading zero, a piece above 255, a sign or a blank makes the text no IP address for
        // these checks, although ipStrToInt reads such texts.
        QTest::newRow("leading zero")
            << "010.0.0.1" << false << false << false << false << "not an IP address";
        QTest::newRow("three pieces") << "1.2.3" << false << false << false << false << "not an IP address";
        QTest::newRow("five pieces") << "1.2.3.4.5" << false << false << false << false
                                     << "not an IP address";
        QTest::newRow("sign") << "+1.2.3.4" << false << false << false << false << "not an IP address";
        QTest::newRow("blank") << "1.2.3.4 " << false << false << false << false << "not an IP address";
        QTest::newRow("command") << "1.2.3.4; rm -rf /" << false << false << false << false
                                 << "not an IP address";
        QTest::newRow("IPv6") << "2001:db8::1" << true << false << false << true
                              << "an IPv6 address without a prefix";
        QTest::newRow("IPv6 loopback")
            << "::1" << true << false << false << true << "an IPv6 address without a prefix";
        QTest::newRow("IPv6 full") << "fd7a:115c:a1e0:ab12:4843:cd96:6258:b240" << true << false << false
                                   << true << "an IPv6 address without a prefix";
        QTest::newRow("IPv6 upper case")
            << "FD00::A" << true << false << false << true << "an IPv6 address without a prefix";
        // An IPv6 address may end in a dotted IPv4 part, which must itself be sound: no piece
        // above 255 and no leading zero.
        QTest::newRow("IPv6 with IPv4 tail")
            << "::ffff:192.0.2.1" << true << false << false << true << "an IPv6 address without a prefix";
        QTest::newRow("IPv6 host route")
            << "2001:db8::1/128" << false << true << true << true << "an IPv6 route to one host";
        QTest::newRow("IPv6 range") << "fd00::/8" << false << true << false << true << "an IPv6 range";
        QTest::newRow("IPv6 everything") << "::/0" << false << true << false << true << "an IPv6 range";
        // In IPv6 a prefix of 32 is a range; only 128 makes a host route in that family.
        QTest::newRow("IPv6 /32 is a range")
            << "2001:db8::1/32" << false << true << false << true << "an IPv6 range";
        QTest::newRow("IPv6 prefix too long")
            << "fd00::/129" << false << false << false << false << "an IPv6 prefix above 128";
        QTest::newRow("IPv6 prefix far too long") << "fd00::/1280" << false << false << false << false
                                                  << "an IPv6 address with a prefix that is not a number";
        // A zone after % is refused with its own description rather than as no address.
        QTest::newRow("IPv6 zone") << "fe80::1%en0" << false << false << false << false
                                   << "an IPv6 address with a zone";
        QTest::newRow("IPv6 brackets")
            << "[2001:db8::1]" << false << false << false << false << "not an IP address";
        QTest::newRow("IPv6 two gaps")
            << "2001::db8::1" << false << false << false << false << "not an IP address";
        QTest::newRow("IPv6 group too long")
            << "2001:db8::12345" << false << false << false << false << "not an IP address";
        QTest::newRow("IPv6 bad tail")
            << "::ffff:192.0.2.256" << false << false << false << false << "not an IP address";
        QTest::newRow("IPv6 tail with a zero")
            << "::ffff:192.0.02.1" << false << false << false << false << "not an IP address";
        QTest::newRow("IPv6 blank") << " ::1" << false << false << false << false << "not an IP address";
        QTest::newRow("IPv6 command")
            << "::1;reboot" << false << false << false << false << "not an IP address";
        QTest::newRow("IPv6 not hex")
            << "2001:db8::g" << false << false << false << false << "not an IP address";
        QTest::newRow("a colon only") << ":" << false << false << false << false << "not an IP address";
        QTest::newRow("host name") << "dns.example" << false << false << false << false
                                   << "not an IP address";
        QTest::newRow("wide digits") << QString::fromUtf8("１.2.3.4") << false << false << false << false
                                     << "not an IP address";
        QTest::newRow("empty") << "" << false << false << false << false << "an empty text";
    }
    void routeForms() {
        QFETCH(QString, text);
        QFETCH(bool, address);
        // QTEST compares each result with the column of that name in the current row.
        QTEST(RouteCheck::isIpAddress(text), "address");
        QTEST(RouteCheck::isRoute(text), "route");
        QTEST(RouteCheck::isHostRoute(text), "host");
        QTEST(RouteCheck::isAddressOrRoute(text), "own");
        QTEST(RouteCheck::describe(text), "what");
        // The dotted form is the IPv4 half of the address check.
        QCOMPARE(RouteCheck::isDottedIpv4(text), address && !text.contains(QLatin1Char(':')));
    }

    // addTailDot appends a dot only when the text does not already end in one, so the empty text
    // becomes "."; addMask appends /32 or /128 by family, and only when no slash is present.
    void tailDot() {
        QCOMPARE(TailDot::addTailDot(""), QString("."));
        QCOMPARE(TailDot::addTailDot("a.b"), QString("a.b."));
        QCOMPARE(TailDot::addTailDot("a.b."), QString("a.b."));
        QCOMPARE(TailDot::addMask("1.2.3.4"), QString("1.2.3.4/32"));
        QCOMPARE(TailDot::addMask("1.2.3.0/24"), QString("1.2.3.0/24"));
        QCOMPARE(TailDot::addMask("2001:db8::1"), QString("2001:db8::1/128"));
        QCOMPARE(TailDot::addMask("2001:db8::/32"), QString("2001:db8::/32"));
    }

    void nextIpSkipsNetworkDevicesAndFixedAddresses() {
        TunnelFixture f;
        QJsonArray devices{TunnelFixture::device("enc:a", "enc:100.64.0.0/32", "p1"),
                           TunnelFixture::device("enc:b", "enc:100.64.0.1/32", "p2")};
        f.center->next = reply200(QJsonObject{{"userkey", "03user"}, {"devices", devices}});
        const QString ip = TestWait::run(getNextIp("100.64.0.0/10", TeamCredentials{"MK", "03wallet"}));
        QCOMPARE(ip, QString("100.64.0.2/32"));
        // Exactly one center call is made, pairing 02pub with the wallet passed in
        // TeamCredentials.
        QCOMPARE(f.center->calls, QStringList{"02pub|03wallet"});
        QVERIFY(f.identity->calls.contains("decrypt MK"));
        QVERIFY(!f.identity->calls.contains("main")); // the given wallet is used
    }

    void nextIpFullRangeAndNoMap() {
        TunnelFixture f;
        f.center->next = replyFail(500, std::nullopt);
        QCOMPARE(TestWait::run(getNextIp("100.100.100.100", std::nullopt)), QString());
        QCOMPARE(f.toasts, QStringList{"error"});
        QCOMPARE(TestWait::run(getNextIp("10.0.0.9", std::nullopt)), QString("10.0.0.9/32"));
        QCOMPARE(TestWait::run(getIpRange()), QString("100.64.0.0/10"));
    }
};

// The generated moc file is included after the class because the Q_OBJECT class is declared in
// this .cpp file.
PLOVERA_TEST_MAIN(TestTunnelAddresses)
#include "test_tunnel_addresses.moc"
