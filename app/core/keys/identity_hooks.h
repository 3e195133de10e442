#pragma once

#include "qiv_vrek_device.h"
#include "wallet.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The locally cached Vrek record as far as the key operations read it.
struct LocalVrekData {
    QString userkey; // "" when the record has none
    std::optional<QivVrekDevice> device;
};

// Reads and writes of the Vrek caches that the master-key operations need. The Vrek store fills it.
class VrekCacheReader {
public:
    virtual ~VrekCacheReader() = default;
    // This device's stored master-key entry (still sealed), none when absent, "" or unreadable.
    virtual QCoro::Task<std::optional<QivVrekDevice>> loadVrekMasterKeyMeta() = 0;
    virtual QCoro::Task<void> saveVrekMasterKeyMeta(QivVrekDevice entry) = 0;
    // The first device entry of the user's Vrek data on the active data drive, none when absent.
    virtual QCoro::Task<std::optional<QivVrekDevice>> findVrekPassword() = 0;
    // The locally cached Vrek record, none when nothing is cached.
    virtual QCoro::Task<std::optional<LocalVrekData>> loadVrekData() = 0;
};

// The next free address of a network range ("<IPv4>/32", or "" when the range is full).
class AddressAllocator {
public:
    virtual ~AddressAllocator() = default;
    virtual QCoro::Task<QString> getNextIp(QString range, WalletPtr wallet) = 0;
};

// The wallet of the selected account, unlocked with the local password. The account store fills it.
class WalletProvider {
public:
    virtual ~WalletProvider() = default;
    virtual QCoro::Task<WalletPtr> getWallet() = 0;
};

// The process-wide providers of the key operations. Start-up installs them; tests install fakes.
class IdentityHooks {
public:
    static VrekCacheReader& vrekCache();
    static AddressAllocator& addressAllocator();
    static WalletProvider& walletProvider();
    // Whether this installation is a sub device: the process-wide device role unless a reader is set.
    static bool isSubDevice();

    static void setVrekCache(std::shared_ptr<VrekCacheReader> reader);
    static void setAddressAllocator(std::shared_ptr<AddressAllocator> allocator);
    static void setWalletProvider(std::shared_ptr<WalletProvider> provider);
    static void setDeviceRoleReader(std::function<bool()> isSub);
};
