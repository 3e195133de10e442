/*
 * Wraps the platform secure store in one shared instance. Its read, save and clear calls catch any
 * std::exception and answer a `SecureResult` holding a `SecureFailure` instead. Each failure is
 * logged at critical level with its message and the exception text before it is returned. `write`
 * alone lets exceptions through, and `saveSecureText` relies on catching them.
 */
#include "app/base/stores/secure_storage.h"

#include "app/base/platform/platform.h"

#include <QDebug>

#include <exception>

namespace {

SecureFailure failure(const QString& message, const std::exception& e) {
    // Only the message and the exception text are filled in; the stack stays empty.
    SecureFailure f{message, QString::fromUtf8(e.what()), QString()};
    qCritical().noquote() << f.message << "cause:" << f.cause;
    return f;
}

} // namespace

SecureStorage& SecureStorage::shared() {
    static SecureStorage instance;
    return instance;
}

QCoro::Task<void> SecureStorage::write(QString key, QString value) {
    // An existing entry is deleted first, then the value is written.
    auto& store = Platform::secureStore();
    co_await store.replace(key, std::move(value));
}

QCoro::Task<SecureResult<std::optional<QString>>> SecureStorage::readSecureText(QString key) {
    try {
        // A missing key comes back as an empty optional wrapped as a value, not as a failure.
        co_return SecureResult<std::optional<QString>>(co_await Platform::secureStore().read(key));
    } catch (const std::exception& e) {
        co_return failure(QStringLiteral("Could not retrieve secure text for key '%1'").arg(key), e);
    }
}

QCoro::Task<SecureResult<SecureUnit>> SecureStorage::saveSecureText(QString key, QString value) {
    try {
        co_await write(key, std::move(value));
        co_return SecureUnit{};
    } catch (const std::exception& e) {
        co_return failure(QStringLiteral("Could not write secure text for key '%1'").arg(key), e);
    }
}

QCoro::Task<SecureResult<bool>> SecureStorage::clearAllData() {
    try {
        co_await Platform::secureStore().removeAll();
        // Reached only when removeAll did not throw, so a value result is always true.
        co_return true;
    } catch (const std::exception& e) {
        co_return failure(QStringLiteral("Could not delete secure data'"), e);
    }
}
