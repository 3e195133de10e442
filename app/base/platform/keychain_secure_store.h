#pragma once

#include "app/base/platform/async_mutex.h"
#include "app/base/platform/secure_store.h"

#include <QStringList>

#include <optional>

// The secure store on the system keychain (Secret Service on Linux, Keychain on Apple systems,
// Credential Manager on Windows, Keystore on Android), through QtKeychain.
//
// The keychain cannot list its entries, so the store keeps the list of its own keys in one extra
// entry of the same service; `removeAll` deletes every listed entry and then the list.
// There is never a plain-text fallback: when no keychain answers, every operation throws a
// SecureStoreError that says so.
class KeychainSecureStore : public SecureStore {
public:
    // `service` names this program's entries in the keychain.
    explicit KeychainSecureStore(QString service = QStringLiteral("Plovera"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    // The key stays listed through the delete and the write, so the key list is written only for a
    // key that is new.
    QCoro::Task<void> replace(QString key, QString value) override;
    QCoro::Task<void> removeAll() override;

    // The key of the entry that lists the store's keys.
    static QString indexKey();

private:
    QCoro::Task<std::optional<QString>> rawRead(const QString& key);
    QCoro::Task<void> rawWrite(const QString& key, const QString& value);
    QCoro::Task<void> rawRemove(const QString& key);
    QCoro::Task<QStringList> loadIndex();
    QCoro::Task<void> saveIndex(const QStringList& keys);

    QString m_service;
    AsyncMutex m_mutex;
    std::optional<QStringList> m_index;
};
