/*
 * Holds the process-wide providers in one function-local static, written by the setters and read
 * by the getters. A getter for an unset provider throws KeyError rather than returning null, while
 * an unset role reader reads as not a sub device. Each setter replaces the previous provider, and
 * passing null unsets it.
 */
#include "identity_hooks.h"

#include "key_error.h"

#include "app/base/config/app_config.h"

namespace {

struct Hooks {
    std::shared_ptr<VrekCacheReader> vrek;
    std::shared_ptr<AddressAllocator> allocator;
    std::shared_ptr<WalletProvider> wallet;
    std::function<bool()> isSub;
};

Hooks& hooks() {
    static Hooks h;
    return h;
}

} // namespace

VrekCacheReader& IdentityHooks::vrekCache() {
    // The check runs on every call, so a provider installed after start-up is found by the next
    // call.
    if (!hooks().vrek)
        throw KeyError("the Vrek data store is not ready");
    return *hooks().vrek;
}

AddressAllocator& IdentityHooks::addressAllocator() {
    if (!hooks().allocator)
        throw KeyError("the address allocator is not ready");
    return *hooks().allocator;
}

WalletProvider& IdentityHooks::walletProvider() {
    if (!hooks().wallet)
        throw KeyError("get wallet failed: bad cred");
    return *hooks().wallet;
}

bool IdentityHooks::isSubDevice() {
    return hooks().isSub ? hooks().isSub() : false;
}

void IdentityHooks::setVrekCache(std::shared_ptr<VrekCacheReader> reader) {
    hooks().vrek = std::move(reader);
}
void IdentityHooks::setAddressAllocator(std::shared_ptr<AddressAllocator> allocator) {
    hooks().allocator = std::move(allocator);
}
void IdentityHooks::setWalletProvider(std::shared_ptr<WalletProvider> provider) {
    hooks().wallet = std::move(provider);
}
void IdentityHooks::setDeviceRoleReader(std::function<bool()> isSub) {
    hooks().isSub = std::move(isSub);
}
