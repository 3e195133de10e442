#pragma once

// A registered main desktop device in the application's real object graph (see
// tests/wiring/app_graph_fixture.h): account imported, data name registered, funded, the
// main-device registration done at the center and on the chain, and the user's services set at the
// center as the management console would (their device names and addresses sealed under the master
// key). The engine stand-in serves those services on "/config/services".

#include "tests/wiring/app_graph_fixture.h"

#include "app/core/chain/chain_funding.h"
#include "app/core/keys/encrypted_text.h"
#include "app/core/keys/master_key.h"
#include "app/core/registration/registration.h"
#include "app/routes/app_pages.h"
#include "app/routes/controller_registry.h"
#include "app/routes/navigator.h"
#include "standins/localnet/local_network.h"

#include <QJsonArray>
#include <QJsonObject>

struct PcHomeNetwork {
    AppGraphFixture graph;
    WalletPtr wallet;
    QString master;

    // False and `error` when the network or the registration fails.
    bool start(const QString& dir, QString* error) {
        // The Android native side answers the channel: it is the Linux side with the address range
        // ("getIpSegment") that a main registration asks for. The system stays Linux.
        if (!graph.start(dir, error, true))
            return false;
        Os::setCurrent(OsKind::Linux);
        // As start-up does: the tunnel reaches the controllers the screens registered.
        AppWiring::installSeams(
            [](const QString& type) { return ControllerRegistry::instance().find(type); });
        wallet = graph.importAccount(QString::fromLatin1(TestMnemonic), QStringLiteral("pc-home-123"));
        if (!wallet || !TestWait::run(registerDataQivIfNeed(wallet)) ||
            !TestWait::run(registerTokenIfNeed(wallet->address())) ||
            !TestWait::run(Registration::registerUserDevice(QStringLiteral("Laptop"), wallet))) {
            *error = QStringLiteral("the main registration failed: ") + graph.toasts().join(QLatin1Char('|'));
            return false;
        }
        master = TestWait::run(Identity::masterGetMasterKey(wallet));
        return true;
    }

    // One service as the console publishes it, on the device with address `ip`.
    QJsonObject service(qint64 id, const QString& name, const QString& protocol, const QString& ip,
                        std::optional<qint64> port) const {
        QJsonObject device{{"id", id + 100},
                           {"name", EncryptedText::encryptToBase64(master, QStringLiteral("nas"))},
                           {"ipaddress", EncryptedText::encryptToBase64(master, ip)},
                           {"domain", ""}};
        QJsonObject s{{"id", id},        {"name", name}, {"value", QStringLiteral("nas.local")},
                      {"type", "http"},  {"source", 1},  {"protocol", protocol},
                      {"device", device}};
        if (port)
            s.insert("port", *port);
        return s;
    }

    // Replaces the user's services at the center.
    void setServices(const QJsonArray& services) {
        const QString userkey = wallet->publicKeyHex();
        graph.net().onNetwork(
            [&](LocalNetwork& n) { n.center().setHostsAndServices(userkey, QJsonArray(), services); });
    }
};
