#pragma once

// Two installations of the application in one process over the application's real object graph
// and the local network of stand-ins (relay included): a main phone that holds the account and
// answers, and a new device that asks to be authorised. Each installation has its own stores; the
// WalletConnect flows switch to the installation whose side they run (the main side's entry and
// signing, the new device's registration and tag), so the two roles talk over the relay stand-in
// as two devices would. The main device's user approves every sheet.

#include "task_wait.h"
#include "test_env.h"
#include "tests/wiring/app_graph_fixture.h"
#include "tests/wiring/installation.h"

#include "app/base/stores/config_store.h"
#include "app/base/stores/storage_utils.h"
#include "app/core/chain/chain_funding.h"
#include "app/core/controllers/team_controller.h"
#include "app/core/keys/master_key.h"
#include "app/core/registration/registration.h"
#include "app/core/vrek/vrek_store.h"
#include "app/modules/account_wiring.h"
#include "app/modules/app_routes.h"
#include "app/routes/app_pages.h"
#include "app/routes/controller_registry.h"
#include "app/routes/navigator.h"
#include "app/wc/roles/wc_dapp.h"
#include "app/wc/roles/wc_flows.h"
#include "app/wc/roles/wc_settings.h"
#include "app/wc/roles/wc_sheet.h"
#include "app/wc/roles/wc_wallet.h"
#include "app/wiring/app_wiring.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>

inline const char* const kMainMnemonic =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

// Runs the event loop until `done` holds (at most `ms`).
inline bool waitFor(const std::function<bool()>& done, int ms = 15000) {
    return TestWait::until(done, ms);
}

// The main device's user: approves every sheet and remembers its titles.
class ApprovingUser : public WcSheetPresenter {
public:
    QStringList titles;
    QCoro::Task<WcStepResult> show(WcSheetRequest request) override {
        titles << request.title;
        if (!request.onApprove)
            co_return WcStepResult::none();
        WcStepResult result = co_await request.onApprove();
        co_return result;
    }
};

class DeviceSwitch {
public:
    // Makes `i` the running installation without reloading the account list (the main device's
    // account stays loaded: the new device reads no account).
    void activate(Installation& i) {
        m_current = &i;
        Platform::setSecureStore(i.secure);
        Platform::setPreferences(i.prefs);
        Os::setCurrent(i.os);
        DeviceKeys::resetMemo();
        AppConfig::appType = ConfigStore::loadAppType();
        AppConfig::vrekDataDrive = ConfigStore::loadVrekDataDrive();
    }
    Installation* current() const { return m_current; }

private:
    Installation* m_current = nullptr;
};

// The application's WalletConnect flows, each run as the device whose side it is.
class TwoDeviceFlows : public WcFlows {
public:
    TwoDeviceFlows(std::shared_ptr<WcFlows> inner, DeviceSwitch* sw, Installation* main, Installation* sub)
        : m_inner(std::move(inner)), m_switch(sw), m_main(main), m_sub(sub) {}

    QCoro::Task<bool> registerDeviceToQiv(QString pub) override {
        return as(m_main, [this, pub] { return m_inner->registerDeviceToQiv(pub); });
    }
    QCoro::Task<QJsonObject> signDeviceForSub(QString name) override {
        return as(m_main, [this, name] { return m_inner->signDeviceForSub(name); });
    }
    QCoro::Task<QJsonObject> signForAdmin() override {
        return as(m_main, [this] { return m_inner->signForAdmin(); });
    }
    void checkCwTxSignRequest(const QJsonObject& params) override { m_inner->checkCwTxSignRequest(params); }
    QCoro::Task<QByteArray> cwTxSign(QJsonObject params) override {
        return as(m_main, [this, params] { return m_inner->cwTxSign(params); });
    }
    QCoro::Task<QStringList> deviceEntryPublicKeys() override {
        return as(m_main, [this] { return m_inner->deviceEntryPublicKeys(); });
    }
    // The new device's registration ends on its home screen: it stays the running installation.
    QCoro::Task<void> subRegisterDevice(QString pri, QString pub, QString node, QJsonObject sign) override {
        enter(m_sub);
        co_await m_inner->subRegisterDevice(pri, pub, node, sign);
    }
    QCoro::Task<std::optional<QString>> getDeviceTag() override {
        return as(m_sub, [this] { return m_inner->getDeviceTag(); });
    }

private:
    // Runs the task that `make` starts as installation `i`, then returns to the one before.
    template <typename Make> auto as(Installation* i, Make make) -> decltype(make()) {
        Installation* back = enter(i);
        auto task = make();
        auto result = co_await std::move(task);
        m_switch->activate(*back);
        co_return result;
    }
    Installation* enter(Installation* i) {
        Installation* back = m_switch->current();
        m_switch->activate(*i);
        return back ? back : i;
    }
    std::shared_ptr<WcFlows> m_inner;
    DeviceSwitch* m_switch;
    Installation* m_main;
    Installation* m_sub;
};

struct TwoDevices {
    AppGraphFixture graph;
    DeviceSwitch sw;
    Installation main;
    Installation sub;
    std::shared_ptr<ApprovingUser> user = std::make_shared<ApprovingUser>();
    WalletPtr mainWallet;
    int mainWentBack = 0;

    // The network, the graph, the screens' wiring and routes, and a registered main phone.
    bool start(QString* error) {
        if (!graph.start(TestEnv::root(), error, true))
            return false;
        QString relay;
        graph.net().onNetwork([&](LocalNetwork& n) {
            for (const LocalNetwork::Listening& l : n.listening())
                if (l.name == QLatin1String("relay"))
                    relay = l.url;
        });
        WcSettings::setOverrides(relay, QString::fromLatin1(LocalNetwork::kProjectId));
        WcFlows::install(std::make_shared<TwoDeviceFlows>(AppWiring::makeWcFlows(), &sw, &main, &sub));
        WcSheetPresenter::install(user);
        // After a pairing the main device leaves its own scan page; in this process the navigator
        // shows the new device's pages, which must stay.
        WcWallet::setGoBack([this] { ++mainWentBack; });

        Navigator::instance().reset();
        ControllerRegistry::instance().reset();
        AppPages::clear();
        installAccountScreens();
        installAppRoutes();
        // The phones' home screen is another screen's: any plain page stands for it here.
        AppPages::add({QStringLiteral("/dashboard"),
                       [] { return QUrl(QStringLiteral("qrc:/Plovera/qml/DesktopTabPage.qml")); },
                       {}});

        main.os = OsKind::Android;
        main.use();
        sw.activate(main);
        mainWallet = graph.importAccount(QString::fromLatin1(kMainMnemonic), QStringLiteral("main-pass1"));
        if (!mainWallet || !TestWait::run(registerDataQivIfNeed(mainWallet)) ||
            !TestWait::run(registerTokenIfNeed(mainWallet->address())) ||
            !TestWait::run(Registration::registerUserDevice(QStringLiteral("Pixel-1"), mainWallet))) {
            *error = QStringLiteral("the main device cannot be registered: ") + graph.toasts().join('|');
            return false;
        }
        graph.toasts().clear();
        return true;
    }

    // A fresh new device of the given system, running.
    void freshSub(OsKind os) {
        sub = Installation();
        sub.os = os;
        sw.activate(sub);
        WcDapp::reset(); // the dapp client belongs to the device that made it
    }

    // The main device scans `uri`: its wallet role pairs, and the new device stays the running one.
    void mainScans(const QString& uri) {
        Installation* back = sw.current();
        sw.activate(main);
        TestWait::run(WcWallet::walletUriHandler(uri));
        sw.activate(*back);
    }

    // The main device signs the device key text by hand and answers the signing key text.
    QString mainSignsByHand(const QString& deviceKeyText) {
        Installation* back = sw.current();
        sw.activate(main);
        const QJsonObject device = QJsonDocument::fromJson(deviceKeyText.toUtf8()).object();
        QString signing;
        TestWait::run(Registration::masterSignDevice(device.value(QStringLiteral("deviceName")).toString(),
                                                     device.value(QStringLiteral("devicePub")).toString(),
                                                     [&](const QString& text) { signing = text; }));
        sw.activate(*back);
        return signing;
    }

    // What the main device's network map holds for `pub` (decrypted name and address), "" when absent.
    QString mainSeesDevice(const QString& pub) {
        Installation* back = sw.current();
        sw.activate(main);
        QString seen;
        const QString master = TestWait::run(Identity::masterGetMasterKey(mainWallet));
        const std::optional<TeamInfo> map =
            TestWait::run(TeamController::getTeamInfo(TeamCredentials{master, mainWallet->publicKeyHex()}));
        if (map)
            for (const TeamDevice& d : map->devices)
                if (d.pubkey == pub)
                    seen = d.name + QLatin1Char('@') + d.ipaddress;
        sw.activate(*back);
        return seen;
    }
};
