// Figures of the Vrek store: decrypting a read record that carries 1,000 device entries, and a full
// `vrekSync` (drive, data, configuration) against the local network of stand-ins on both drives.
#include "tests/identity/identity_fakes.h"
#include "tests/support/task_wait.h"
#include "tests/wiring/localnet_fixture.h"

#include "app/base/platform/os_kind.h"
#include "app/core/accounts/accounts_store.h"
#include "app/core/accounts/user_pub_key.h"
#include "app/core/chain/chain_funding.h"
#include "app/core/chain/qiv_utils.h"
#include "app/core/keys/bip39.h"
#include "app/core/keys/device_keys.h"
#include "app/core/keys/encrypted_text.h"
#include "app/core/keys/master_key.h"
#include "app/core/vrek/vrek_keys.h"
#include "app/core/vrek/vrek_store.h"
#include "app/wiring/app_wiring.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Runs `op` `runs` times and prints the median, the fastest and the rate.
void measure(const char* name, int runs, const std::function<void()>& op) {
    // The warm-up call is not timed, so one-time setup stays out of the figures.
    op(); // warm-up
    std::vector<double> ms;
    ms.reserve(std::size_t(runs));
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        op();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // The rate divides the timed runs by the wall time of the whole loop, including the timers'
    // own overhead.
    const double seconds = double(total.nsecsElapsed()) / 1e9;
    std::sort(ms.begin(), ms.end());
    // The median is the middle element after sorting: with 200 runs it is ms[100], with 5 runs
    // ms[2].
    std::printf("%-46s median %9.3f ms  min %9.3f ms  %8.1f /s  (%d runs)\n", name, ms[ms.size() / 2],
                ms.front(), double(runs) / seconds, runs);
    std::fflush(stdout);
}

constexpr int kEntries = 1000;

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Fixes the current OS kind to Linux whatever the host is.
    Os::setCurrent(OsKind::Linux);
    MemoryPlatform platform;
    const QString dir = QDir::tempPath() + QStringLiteral("/plovera-bench-vrek");

    // --- decrypting a record with 1,000 device entries
    const WalletPtr user = std::make_shared<const Wallet>(Wallet::fromWords(Bip39::splitWords(TestMnemonic)));
    // The first device key pair; the loop below may swap it for another whose public key sorts
    // lower.
    KeyPair device = TestWait::run(DeviceKeys::getDeviceKeyPair());
    const QString master = Identity::newMasterKey();
    // The record's plain fields: the user's public key and three values encrypted with the master
    // key.
    VrekValues values{
        {VrekKeys::userkey, user->publicKeyHex()},
        {VrekKeys::dns, EncryptedText::encryptToBase64(master, QStringLiteral("[\"8.8.8.8\",\"1.1.1.1\"]"))},
        {VrekKeys::net, EncryptedText::encryptToBase64(master, QStringLiteral("100.64.0.0/10"))},
        {VrekKeys::acl, EncryptedText::encryptToBase64(master, QStringLiteral("{\"acls\":[]}"))}};
    QList<QivVrekDevice> entries;
    entries << TestWait::run(Identity::makeVrekDeviceData(device.pub, user, master));
    // Builds kEntries entries in all, each from one device's public key, the user wallet and the
    // same master key; the loop gets fresh keys with getDeviceKeyPair(true).
    for (int i = 1; i < kEntries; ++i) {
        const KeyPair other = TestWait::run(DeviceKeys::getDeviceKeyPair(true));
        entries << TestWait::run(Identity::makeVrekDeviceData(other.pub, user, master));
        // The reader takes the first entry key in the answer's (sorted) order: that device opens it.
        if (other.pub < device.pub)
            device = other;
    }
    // Each entry is stored under a key derived from its device public key, with the entry's JSON
    // text as the value.
    for (const QivVrekDevice& e : entries)
        values.append({VrekKeys::genVrekDeviceKey(e.pubkey), QJsonValue(e.toJsonString())});
    // Results go into a volatile sink so the timed work is not optimized away.
    volatile qsizetype sink = 0;

    // The drive's answer as it arrives: one JSON object of key -> value texts.
    QJsonObject answer;
    for (const auto& [k, v] : values)
        answer.insert(k, v);
    // Each timed run parses this compact text again, so parsing is part of the measured cost.
    const QByteArray answerText = QJsonDocument(answer).toJson(QJsonDocument::Compact);
    std::printf("record with %d device entries: %lld bytes of JSON\n", kEntries,
                static_cast<long long>(answerText.size()));
    measure("parse + read + decrypt (own entry opened)", 200, [&] {
        const QivVrekData record = QivVrekData::fromJson(QJsonDocument::fromJson(answerText).object());
        // Without a master key, decryption goes through the device entry opened with `device`, the
        // entry whose public key sorts first.
        const QivVrekData d = TestWait::run(Vrek::decryptVrekData(record, std::nullopt, device));
        sink = d.dns->size();
    });
    measure("parse + read + decrypt (master key given)", 200, [&] {
        const QivVrekData record = QivVrekData::fromJson(QJsonDocument::fromJson(answerText).object());
        const QivVrekData d = TestWait::run(Vrek::decryptVrekData(record, master));
        sink = d.dns->size();
    });
    // Opens every entry with the user wallet, so each of the five runs costs 1,000 decryptions.
    measure("open all 1,000 device entries (main side)", 5, [&] {
        for (const QivVrekDevice& e : entries)
            sink = Identity::decryptVrekDevice(e, *user).passwd.size();
    });

    // --- a full vrekSync against the local network
    LocalnetFixture net;
    QString error;
    // On failure the start error is printed and the bench exits with 1.
    if (!net.start(dir, &error)) {
        std::fprintf(stderr, "local network: %s\n", qPrintable(error));
        return 1;
    }
    AppWiring::buildSigningGateway();
    AccountsStore* accounts = AppWiring::buildAccounts();
    AppWiring::installSeams();
    const QString password = QStringLiteral("bench-pass-1");
    TestWait::run(DeviceKeys::setDeviceLocalPwd(password));
    ImportAccountFormData form;
    form.mnemonic = QString::fromLatin1(TestMnemonic);
    form.name = QStringLiteral("bench");
    form.password = password;
    // Imports the test mnemonic as an account under the same password that was set as the device
    // local password.
    TestWait::run(accounts->importAlanAccount(form));
    const WalletPtr wallet = TestWait::run(Accounts::getWallet());
    // Registers the wallet's data and token, finds its node and saves its public key before the
    // record is written to the chain below.
    TestWait::run(registerDataQivIfNeed(wallet));
    TestWait::run(registerTokenIfNeed(wallet->address()));
    TestWait::run(QivUtils::findQivNode(wallet));
    TestWait::run(Accounts::saveUserPubKey(wallet->publicKeyHex()));
    DeviceKeys::resetMemo();
    const KeyPair own = TestWait::run(DeviceKeys::getDeviceKeyPair());
    const QivVrekDevice ownEntry = TestWait::run(Identity::makeVrekDeviceData(own.pub, wallet, master));
    // The chain record holds the wallet's key, the encrypted dns and net texts from the first part
    // and a single device entry for this device; unlike the record above it has no acl value.
    const VrekUpdates record{{VrekKeys::userkey, wallet->publicKeyHex()},
                             {VrekKeys::dns, *vrekValueText(values, VrekKeys::dns)},
                             {VrekKeys::net, *vrekValueText(values, VrekKeys::net)},
                             {VrekKeys::genVrekDeviceKey(own.pub), ownEntry.toJsonString()}};
    // The data drive is set to the chain before the write, so the first figures read from it.
    AppConfig::vrekDataDrive = VrekDataDrive::qiv;
    if (!TestWait::run(Vrek::vrekSetQivDatas(record, wallet))) {
        std::fprintf(stderr, "the chain refused the record\n");
        return 1;
    }
    const QString userkey = wallet->publicKeyHex();
    measure("vrekSync, chain drive (meta kept)", 100, [&] { TestWait::run(Vrek::vrekSyncOrThrow()); });
    measure("vrekSync, chain drive (entry found on the chain)", 50, [&] {
        // Disabling the master key meta before each sync makes the sync look the entry up on the
        // chain, so this figure includes that lookup.
        TestWait::run(Vrek::disableVrekMasterKeyMeta());
        TestWait::run(Vrek::vrekSyncOrThrow());
    });

    // Switches the center's data source for this user; one sync and a fresh write of the record
    // come before the center-drive figures.
    net.onNetwork([&](LocalNetwork& n) { n.center().setDataSource(userkey, 2); });
    TestWait::run(Vrek::vrekSyncOrThrow());
    TestWait::run(Vrek::vrekSetQivDatas(record, wallet));
    measure("vrekSync, center drive (meta kept)", 100, [&] { TestWait::run(Vrek::vrekSyncOrThrow()); });
    (void)sink;
    // The exit code shows whether the stored data still loads after all the syncs.
    return Vrek::loadVrekData() ? 0 : 1;
}
