/*
 * Supplies in-memory fakes for the identity tests: a vrek cache, an address allocator and a wallet
 * provider. Each fake answers from public fields the test presets and records what was asked of
 * it. Also supplies a helper that installs memory-backed platform stores, and two mnemonic
 * phrases.
 */
#pragma once

#include "memory_secure_store.h"
#include "task_wait.h"

#include "app/base/platform/platform.h"
#include "app/base/platform/preferences.h"
#include "app/core/keys/identity_hooks.h"
#include "app/core/keys/key_error.h"

#include <QList>

#include <memory>

// (QCoro moves from a named lvalue given to co_return, so the fakes answer copies of their fields.)

// Vrek caches held in memory, with what was asked of them.
class FakeVrekCache : public VrekCacheReader {
public:
    // An optional left empty makes the matching load report that nothing was found.
    std::optional<QivVrekDevice> meta;
    std::optional<QivVrekDevice> driveEntry;
    std::optional<LocalVrekData> localData;
    // Every saved entry in call order; each save also becomes the answer to later meta loads.
    QList<QivVrekDevice> savedMeta;
    // Counts loadVrekData calls, so a test can check whether the local data was read.
    int localReads = 0;

    QCoro::Task<std::optional<QivVrekDevice>> loadVrekMasterKeyMeta() override {
        co_return std::optional<QivVrekDevice>(meta);
    }
    QCoro::Task<void> saveVrekMasterKeyMeta(QivVrekDevice entry) override {
        savedMeta.append(entry);
        meta = entry;
        co_return;
    }
    QCoro::Task<std::optional<QivVrekDevice>> findVrekPassword() override {
        co_return std::optional<QivVrekDevice>(driveEntry);
    }
    QCoro::Task<std::optional<LocalVrekData>> loadVrekData() override {
        ++localReads;
        co_return std::optional<LocalVrekData>(localData);
    }
};

class FakeAllocator : public AddressAllocator {
public:
    // The address returned for every request; ranges records each range that was asked for.
    QString next = QStringLiteral("100.64.0.2/32");
    QStringList ranges;
    QCoro::Task<QString> getNextIp(QString range, WalletPtr) override {
        ranges.append(range);
        co_return QString(next);
    }
};

class FakeWalletProvider : public WalletProvider {
public:
    WalletPtr wallet;
    int calls = 0;
    QCoro::Task<WalletPtr> getWallet() override {
        // calls is counted before the check, so failed attempts count too; with no wallet set the
        // call throws KeyError with the bad-password message.
        ++calls;
        if (!wallet)
            throw KeyError("get wallet failed: bad pwd");
        co_return WalletPtr(wallet);
    }
};

// Installs in-memory preferences and secure store for one test.
struct MemoryPlatform {
    std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>();
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    // Constructing one installs both stores into Platform, and the shared pointers stay available
    // for inspecting entries.
    MemoryPlatform() {
        Platform::setSecureStore(secure);
        Platform::setPreferences(prefs);
    }
};

inline const char* const TestMnemonic =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
// A second phrase for tests that need two distinct accounts.
inline const char* const OtherMnemonic =
    "legal winner thank year wave sausage worth useful legal winner thank yellow";
