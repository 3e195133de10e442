#pragma once

#include "app/base/platform/secure_store.h"

#include <QMap>

// The console's WalletConnect keys, in memory only: a console that restarts shows a new pairing
// code and forgets its sessions.
class MemoryKeyStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        const auto it = m_entries.constFind(key);
        if (it == m_entries.constEnd())
            co_return std::nullopt;
        co_return *it;
    }
    QCoro::Task<void> write(QString key, QString value) override {
        m_entries.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override {
        m_entries.remove(key);
        co_return;
    }
    QCoro::Task<void> removeAll() override {
        m_entries.clear();
        co_return;
    }

private:
    QMap<QString, QString> m_entries;
};
