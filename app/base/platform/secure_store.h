#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

// A failure of the platform secure store. Its text never contains a stored value.
class SecureStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The platform's secure key-value store (the system keychain on desktops).
// Every operation may throw SecureStoreError; values are never logged.
class SecureStore {
public:
    virtual ~SecureStore() = default;

    // The stored text, or none when the key has no entry.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removing an absent key succeeds.
    virtual QCoro::Task<void> remove(QString key) = 0;
    // Deletes the key's entry when there is one, then writes the value: `remove`, then `write`. A
    // store that can do both in fewer steps does so.
    virtual QCoro::Task<void> replace(QString key, QString value) {
        co_await remove(key);
        co_await write(key, std::move(value));
    }
    // Deletes every entry this program stored.
    virtual QCoro::Task<void> removeAll() = 0;
};
