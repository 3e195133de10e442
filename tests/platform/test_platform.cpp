#include "app/platform/os_kind.h"
#include "app/platform/preferences.h"
#include "fake_clock.h"
#include "test_env.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QtTest>

class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    void osOverride() {
        QCOMPARE(Os::current(), Os::host());
        Os::setCurrent(OsKind::IOS);
        QVERIFY(Os::isIOS());
        QVERIFY(Os::isMobile());
        QVERIFY(!Os::isDesktop());
        Os::resetCurrent();
        QCOMPARE(Os::current(), Os::host());
    }

    void osNames() {
        for (OsKind os : {OsKind::Windows, OsKind::MacOS, OsKind::Linux, OsKind::Android, OsKind::IOS}) {
            OsKind parsed = OsKind::Linux;
            QVERIFY(Os::parse(Os::name(os).toUpper(), &parsed));
            QCOMPARE(parsed, os);
        }
        QVERIFY(!Os::parse("beos", nullptr));
    }

    // Values written to the INI-backed store read back with their kinds after a reopen.
    void settingsRoundTrip() {
        QTemporaryDir dir;
        const QString path = dir.filePath("prefs.ini");
        {
            SettingsPreferences p(path);
            p.setString("STORAGE_KEY_UUID", "abc");
            p.setInt("STORAGE_KEY_LOCAL_HTTP_PORT", 4242);
            p.setBool("is_vpn_proxy", false);
            p.setStringList("STORAGE_KEY_DEVICE_LIST", {"{\"a\":1}"});
            p.setStringList("two", {"x", "y"});
            p.setString("cosmosSharedPrefs_merovan-dev-1:0:public", "{}");
        }
        // The file holds the engine's auth key: only this user may read it.
        QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                             QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        SettingsPreferences p(path);
        QCOMPARE(p.getString("STORAGE_KEY_UUID"), std::optional<QString>("abc"));
        QCOMPARE(p.getInt("STORAGE_KEY_LOCAL_HTTP_PORT"), std::optional<int>(4242));
        QCOMPARE(p.getBool("is_vpn_proxy"), std::optional<bool>(false));
        QCOMPARE(p.getStringList("STORAGE_KEY_DEVICE_LIST"),
                 std::optional<QStringList>(QStringList{"{\"a\":1}"}));
        QCOMPARE(p.getStringList("two"), std::optional<QStringList>(QStringList{"x", "y"}));
        QCOMPARE(p.getString("cosmosSharedPrefs_merovan-dev-1:0:public"), std::optional<QString>("{}"));
        QVERIFY(!p.getInt("STORAGE_KEY_UUID"));
        QVERIFY(p.clear());
        QVERIFY(p.keys().isEmpty());
    }

    void fakeClockWakesInOrder() {
        FakeClock clock;
        QStringList order;
        auto sleeper = [&](qint64 ms, QString name) -> QCoro::Task<void> {
            co_await clock.sleep(ms);
            order << QString("%1@%2").arg(name).arg(clock.nowMs());
        };
        auto a = sleeper(300, "a");
        auto b = sleeper(100, "b");
        QCOMPARE(clock.sleepers(), 2);
        clock.advance(50);
        QVERIFY(order.isEmpty());
        clock.advance(1000);
        QCOMPARE(order, QStringList({"b@100", "a@300"}));
        QCOMPARE(clock.nowMs(), 1050);
        QCOMPARE(clock.sleepers(), 0);
    }
};

PLOVERA_TEST_MAIN(TestPlatform)
#include "test_platform.moc"
