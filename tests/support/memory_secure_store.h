/*
 * Keeps entries in a public QMap that a test can fill or read directly, and answers each
 * SecureStore call from it; setting `failing` makes every call throw SecureStoreError instead.
 */
#pragma once

#include "app/base/platform/secure_store.h"

#include <QMap>
#include <QStringList>

// An in-memory secure store for tests. `failing` makes every operation throw, as a locked or absent
// keychain would.
class MemorySecureStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        check();
        auto it = entries.constFind(key);
        if (it == entries.constEnd())
            co_return std::nullopt;
        co_return *it;
    }
    QCoro::Task<void> write(QString key, QString value) override {
        check();
        entries.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override {
        check();
        entries.remove(key);
        co_return;
    }
    QCoro::Task<void> removeAll() override {
        check();
        entries.clear();
        co_return;
    }

    QMap<QString, QString> entries;
    bool failing = false;

private:
    // Runs first in each operation, so a failing store throws before `entries` is read or changed.
    void check() const {
        if (failing)
            throw SecureStoreError("secure store unavailable");
    }
};
