/*
 * Stores secrets in the system keychain through QtKeychain jobs, one job per raw read, write or
 * delete. The keychain cannot enumerate its entries, so a JSON array of key names is kept under
 * indexKey() and cached in m_index after the first load. write, replace and remove keep that list
 * in step with the entries. Every public operation takes m_mutex first, so the read-modify-write
 * of the list is not interleaved between calls.
 */
#include "app/base/platform/keychain_secure_store.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>

#include <qt6keychain/keychain.h>

#include <memory>

namespace {

// The error text of a failed job. QtKeychain's texts name the backend problem, never a value.
[[noreturn]] void fail(const char* what, const QString& key, QKeychain::Job& job) {
    QString text;
    // NoBackendAvailable and NotImplemented both mean no usable keychain, the two access-denied
    // codes share one message, and any other code gets the generic text.
    if (job.error() == QKeychain::NoBackendAvailable || job.error() == QKeychain::NotImplemented)
        text = QStringLiteral("No system keychain is available (%1)").arg(job.errorString());
    else if (job.error() == QKeychain::AccessDenied || job.error() == QKeychain::AccessDeniedByUser)
        text = QStringLiteral("Access to the system keychain was denied (%1)").arg(job.errorString());
    else
        text = QStringLiteral("System keychain error (%1)").arg(job.errorString());
    throw SecureStoreError(
        QStringLiteral("%1 '%2' failed: %3").arg(QString::fromLatin1(what), key, text).toStdString());
}

template <class J> QCoro::Task<void> run(J& job) {
    // The caller's unique_ptr owns the job, so auto-deletion is off; with the insecure fallback
    // off, a missing keychain fails instead of storing unencrypted.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.start();
    // Only waits for completion; each caller inspects the job's error afterwards.
    co_await qCoro(static_cast<QKeychain::Job*>(&job), &QKeychain::Job::finished);
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : m_service(std::move(service)) {}

QString KeychainSecureStore::indexKey() {
    return QStringLiteral("plovera.keys");
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::rawRead(const QString& key) {
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setKey(key);
    co_await run(*job);
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        fail("reading", key, *job);
    co_return job->textData();
}

QCoro::Task<void> KeychainSecureStore::rawWrite(const QString& key, const QString& value) {
    auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setKey(key);
    job->setTextData(value);
    co_await run(*job);
    if (job->error() != QKeychain::NoError)
        fail("writing", key, *job);
}

QCoro::Task<void> KeychainSecureStore::rawRemove(const QString& key) {
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setKey(key);
    co_await run(*job);
    // Deleting an entry that does not exist counts as success, so a delete can be repeated.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail("deleting", key, *job);
}

QCoro::Task<QStringList> KeychainSecureStore::loadIndex() {
    // A copy: QCoro's promise moves from an lvalue that is co_returned, which would empty the cache.
    if (m_index)
        co_return QStringList(*m_index);
    QStringList keys;
    const QString key = indexKey();
    const std::optional<QString> text = co_await rawRead(key);
    // Unreadable JSON, non-string items and duplicates are dropped, so a damaged list reads as
    // fewer keys rather than failing.
    if (text) {
        for (const auto& v : QJsonDocument::fromJson(text->toUtf8()).array())
            if (v.isString() && !keys.contains(v.toString()))
                keys << v.toString();
    }
    m_index = keys;
    co_return QStringList(keys);
}

QCoro::Task<void> KeychainSecureStore::saveIndex(const QStringList& keys) {
    // The awaited calls take locals, not temporaries built inside the await.
    const QString key = indexKey();
    // An empty list deletes the index entry instead of storing an empty array.
    if (keys.isEmpty()) {
        co_await rawRemove(key);
    } else {
        const QString text =
            QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(keys)).toJson(QJsonDocument::Compact));
        co_await rawWrite(key, text);
    }
    // The cache changes only after the keychain call returned; a throwing call leaves the old
    // cache.
    m_index = keys;
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key) {
    co_await m_mutex.lock();
    AsyncLockGuard guard(m_mutex);
    co_return co_await rawRead(key);
}

QCoro::Task<void> KeychainSecureStore::write(QString key, QString value) {
    co_await m_mutex.lock();
    AsyncLockGuard guard(m_mutex);
    // The key is listed before its entry exists, so a failure between the two steps leaves at
    // worst a listed key without an entry, never an entry that `removeAll` cannot find.
    QStringList keys = co_await loadIndex();
    if (!keys.contains(key)) {
        keys << key;
        co_await saveIndex(keys);
    }
    co_await rawWrite(key, value);
}

QCoro::Task<void> KeychainSecureStore::remove(QString key) {
    co_await m_mutex.lock();
    AsyncLockGuard guard(m_mutex);
    co_await rawRemove(key);
    QStringList keys = co_await loadIndex();
    // The entry is deleted before it is unlisted, the reverse of write, so a failure in between
    // leaves a listed key without an entry.
    if (keys.removeAll(key) > 0)
        co_await saveIndex(keys);
}

QCoro::Task<void> KeychainSecureStore::replace(QString key, QString value) {
    co_await m_mutex.lock();
    AsyncLockGuard guard(m_mutex);
    QStringList keys = co_await loadIndex();
    if (keys.contains(key)) {
        co_await rawRemove(key);
    } else {
        // Every entry is listed before it is written, so an unlisted key has no entry to delete.
        keys << key;
        co_await saveIndex(keys);
    }
    co_await rawWrite(key, value);
}

QCoro::Task<void> KeychainSecureStore::removeAll() {
    co_await m_mutex.lock();
    AsyncLockGuard guard(m_mutex);
    QStringList keys = co_await loadIndex();
    // The list is shrunk and saved after each delete, so an interrupted run leaves only
    // still-listed keys. Saving the emptied list already deletes the index, so the last rawRemove
    // repeats a delete that succeeds.
    while (!keys.isEmpty()) {
        co_await rawRemove(keys.first());
        keys.removeFirst();
        co_await saveIndex(keys);
    }
    co_await rawRemove(indexKey());
    m_index = QStringList();
}
