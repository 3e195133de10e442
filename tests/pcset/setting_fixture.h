#pragma once

// The desktop settings over the real stores (the account screens' fixture: in-memory preferences
// and secure store under the real accounts store, the application's own screen wiring), with an
// engine API that answers the relay list, a launch-at-login facility that records its calls, and
// recording stand-ins for the package information and the URL launcher.

#include "account_fixture.h"
#include "app/base/platform/os_kind.h"
#include "app/core/accounts/wallets.h"
#include "app/core/languages/translations.h"
#include "app/core/theme/app_theme.h"
#include "app/modules/pc_home/pc_home_controller.h"
#include "tunnel_fakes.h"

#include <QJsonArray>
#include <QJsonObject>

// Launch at login that keeps its state in memory and can refuse every change.
class FakeLaunchAtLogin : public LaunchAtLogin {
public:
    bool enabled = false;
    bool refuses = false;
    QStringList calls;
    bool enable() override {
        calls << QStringLiteral("enable");
        if (refuses)
            return false;
        enabled = true;
        return true;
    }
    bool disable() override {
        calls << QStringLiteral("disable");
        if (refuses)
            return false;
        enabled = false;
        return true;
    }
    bool isEnabled() const override { return enabled; }
};

class FakeDeviceInfo : public DeviceInfo {
public:
    PackageInfo info{QStringLiteral("Plovera"), QStringLiteral("app.plovera"), QStringLiteral("1.0.2"),
                     QStringLiteral("7")};
    PackageInfo packageInfo() const override { return info; }
    QVariantMap deviceRecord() const override { return {}; }
    QString deviceModel() const override { return QStringLiteral("test"); }
};

class RecordingUrlLauncher : public UrlLauncher {
public:
    QStringList opened;
    bool open(const QUrl& url, const QMap<QString, QString>& = {}) override {
        opened << url.toString();
        return true;
    }
};

// Stands in for the desktop home controller: the one property the account sub-tab reads; nothing
// of the home's start-up runs.
class StandInHomeController : public PcHomeController {
    Q_OBJECT
public:
    using PcHomeController::PcHomeController;
    void onInit() override {}
    void onClose() override {}
    QString walletAddress() const override { return address; }
    void setAddress(const QString& a) {
        address = a;
        emit walletAddressChanged();
    }
    QString address;
};

// One relay entry as the engine answers it.
inline QJsonObject derpJson(qint64 id, const QString& region, int isUsed) {
    return QJsonObject{{"id", id},
                       {"type", 1},
                       {"ip", "127.0.0.1"},
                       {"region_name", region},
                       {"data", QJsonObject{{"Regions", QJsonObject{}}}},
                       {"expire_time", 0},
                       {"is_used", isUsed}};
}

struct SettingFixture : AccountFixture {
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    std::shared_ptr<FakeLaunchAtLogin> launch = std::make_shared<FakeLaunchAtLogin>();
    std::shared_ptr<FakeDeviceInfo> device = std::make_shared<FakeDeviceInfo>();
    std::shared_ptr<RecordingUrlLauncher> urls = std::make_shared<RecordingUrlLauncher>();
    QStringList engineToasts;

    SettingFixture() {
        TunnelDeps::reset();
        TunnelDeps::setEngine(engine);
        TunnelHooks h;
        h.logInfo = [](const QString&) {};
        h.logWarn = [](const QString&) {};
        h.logError = [](const QString&, const QString&, const QString&) {};
        h.debug = [](const QString&) {};
        h.toast = [this](const QString& t) { engineToasts << t; };
        TunnelDeps::setHooks(std::move(h));
        Platform::setLaunchAtLogin(launch);
        Platform::setDeviceInfo(device);
        Platform::setUrlLauncher(urls);
        AppTheme::setSystemDarkProvider([this] { return systemDark; });
        Translations::setDeviceLocaleProvider([this] { return deviceLocale; });
        setDerps({derpJson(3, "Tokyo", 0), derpJson(5, "Frankfurt", 1), derpJson(8, "Virginia", 0)});
    }
    // Stores a user key, as a registered installation has one: the desktop home controller
    // derives the account's address from it. Answers that address.
    QString storeUserKey() {
        const QString key =
            QStringLiteral("0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798");
        secure->entries.insert(StorageKeys::userPub, key);
        return Wallets::walletPubicKeyToAddress(key);
    }
    ~SettingFixture() {
        TunnelDeps::reset();
        Platform::setLaunchAtLogin(nullptr);
        Platform::setDeviceInfo(nullptr);
        Platform::setUrlLauncher(nullptr);
        AppTheme::setSystemDarkProvider(nullptr);
        Translations::setDeviceLocaleProvider(nullptr);
    }

    bool systemDark = false;
    QLocale deviceLocale{QLocale::Chinese, QLocale::China};

    void setDerps(const QList<QJsonObject>& derps) {
        QJsonArray a;
        for (const QJsonObject& d : derps)
            a << d;
        engine->replies.insert(QStringLiteral("/config/derp"), reply200(a));
    }
};
