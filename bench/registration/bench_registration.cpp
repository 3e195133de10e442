// Figures of device registration against the local network of stand-ins, through the application's
// object graph: a whole main-device registration of a new account (after its data name and fee
// tokens), and one sub-device authorisation by key texts (the main side's signing and the sub
// side's registration). Each run is a new installation with its own stores.
#include "tests/support/task_wait.h"
#include "tests/support/test_env.h"
#include "tests/wiring/app_graph_fixture.h"
#include "tests/wiring/installation.h"

#include "app/base/stores/config_store.h"
#include "app/core/chain/chain_funding.h"
#include "app/core/keys/bip39.h"
#include "app/core/keys/master_key.h"
#include "app/core/registration/registration.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Sets the kind before use() switches the installation in; each change between a run's phone and
// its desktop goes through here.
void use(Installation& i, OsKind os) {
    i.os = os;
    i.use();
}

// Sorts its own copy, so the median is the element at size / 2. With the 8 runs of main, that is
// the fifth smallest, the upper of the two middle ones. The vector must not be empty, which holds
// because each run pushes one figure into every list.
void print(const char* name, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-52s median %8.2f ms  min %8.2f ms  max %8.2f ms  (%zu runs)\n", name, ms[ms.size() / 2],
                ms.front(), ms.back(), ms.size());
    std::fflush(stdout);
}

// Nanoseconds to milliseconds, keeping the fraction: 2,500,000 ns gives 2.5 ms.
double elapsedMs(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    TestEnv::isolate();
    QCoreApplication app(argc, argv);
    AppGraphFixture graph;
    QString error;
    // A graph that cannot start ends the benchmark with its error and exit code 1.
    if (!graph.start(TestEnv::root(), &error, true)) {
        std::fprintf(stderr, "bench_registration: %s\n", qPrintable(error));
        return 1;
    }
    RegistrationHooks::instance().navigateHome = [] { return true; };

    constexpr int runs = 8;
    std::vector<double> prepare, registration, signing, subRegistration;
    // Each run has its own phone and desktop installation, all kept alive through the loop, so
    // runs never share stores; a run switches only between the pair with its own index.
    std::vector<Installation> phones(runs);
    std::vector<Installation> desktops(runs);
    for (int i = 0; i < runs; ++i) {
        use(phones[std::size_t(i)], OsKind::Android);
        QElapsedTimer t;
        t.start();
        // A new 12-word phrase each run, so every registration is of a new account.
        const WalletPtr wallet =
            graph.importAccount(Bip39::generate(12).join(' '), QStringLiteral("bench-pass-1"));
        // A missing wallet or a false answer from either step ends the benchmark with 1; the
        // registration steps below are not checked this way.
        if (!wallet || !TestWait::run(registerDataQivIfNeed(wallet)) ||
            !TestWait::run(registerTokenIfNeed(wallet->address()))) {
            std::fprintf(stderr, "bench_registration: the account could not be prepared\n");
            return 1;
        }
        prepare.push_back(elapsedMs(t));
        t.restart();
        TestWait::run(Registration::registerUserDevice(QStringLiteral("bench-phone"), wallet));
        registration.push_back(elapsedMs(t));

        use(desktops[std::size_t(i)], OsKind::Linux);
        // The sub's key pair is made while the desktop is in use, then the phone is switched back
        // in for the main side.
        const KeyPair sub = TestWait::run(DeviceKeys::getDeviceKeyPair());
        use(phones[std::size_t(i)], OsKind::Android);
        // The flows behind the two pages, without their loading overlay's 1 s minimum display.
        t.restart();
        // Entering the sub's public key and the signing are timed together as the main side's
        // figure.
        TestWait::run(Registration::registerDeviceToQiv(sub.pub));
        const OrderedJson answer =
            TestWait::run(Registration::signDeviceForSub(QStringLiteral("bench-desktop")));
        signing.push_back(elapsedMs(t));
        use(desktops[std::size_t(i)], OsKind::Linux);
        t.restart();
        // The sub side registers with its own key pair and with the qiv_node and sign taken from
        // the main side's signed answer.
        TestWait::run(Registration::Sub::registerDevice(sub.pri, sub.pub,
                                                        answer.value("qiv_node").toJsonValue().toString(),
                                                        answer.value("sign").toJsonObject()));
        subRegistration.push_back(elapsedMs(t));
        // Read while the desktop is in use: the sub flow counts as done only when the stored app
        // type is sub.
        if (ConfigStore::loadAppType() != AppType::sub) {
            std::fprintf(stderr, "bench_registration: the sub device did not register\n");
            return 1;
        }
    }
    print("new account: data name and fee tokens", prepare);
    print("main device registration (registerUserDevice)", registration);
    print("sub authorisation, main side (entry + signing)", signing);
    print("sub authorisation, sub side (Sub.registerDevice)", subRegistration);
    return 0;
}
