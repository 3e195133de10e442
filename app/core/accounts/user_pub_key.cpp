/*
 * Reads and writes the user's public key hex in the platform secure store, always under the one
 * key StorageKeys::userPub.
 */
#include "user_pub_key.h"

#include "app/base/platform/platform.h"
#include "app/base/stores/storage_utils.h"

namespace Accounts {

QCoro::Task<QString> getUserPubKey() {
    try {
        const std::optional<QString> value = co_await Platform::secureStore().read(StorageKeys::userPub);
        co_return value.value_or(QString());
    } catch (const std::exception&) {
        // A throwing read ends the same way as an absent value, with the empty string, so callers
        // cannot tell the two apart.
        co_return QString();
    }
}

QCoro::Task<void> saveUserPubKey(QString publicKeyHex) {
    // Write errors are not caught here; they reach whoever awaits the task.
    co_await Platform::secureStore().write(StorageKeys::userPub, publicKeyHex);
}

} // namespace Accounts
