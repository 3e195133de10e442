/*
 * Keeps account credentials sealed under the local password in the platform secure store, with a
 * public record and a format marker per account in the preferences. Sealing and opening run in
 * background workers, and reads, stores and password changes of credentials all wait on one
 * process-wide async lock. A password change writes a journal of every resealed account, then the
 * new password, then the credentials; settleLocked, run at the start of readCredentials,
 * settlePendingChange and changePassword, finishes such a journal when the stored password opens
 * it and drops it otherwise. Failures return as GatewayResult texts instead of exceptions.
 */
#include "signing_gateway.h"

#include "app/base/utils/background.h"
#include "credentials_cipher.h"

#include "app/base/platform/async_mutex.h"
#include "app/base/platform/platform.h"
#include "app/base/stores/storage_utils.h"
#include "app/base/utils/file_logger.h"
#include "app/core/keys/bip39.h"
#include "app/core/keys/key_error.h"
#include "app/core/keys/secure_bytes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace {

// listPublicRecords treats every preferences key with this prefix and this suffix as one account's
// public record.
const QString PublicPrefix = QStringLiteral("cosmosSharedPrefs_");
const QString PublicSuffix = QStringLiteral(":public");

// One lock for every read, store and change of credentials in the process.
AsyncMutex& credentialsLock() {
    // A function-local static: built on first use and shared by every gateway instance.
    static AsyncMutex lock;
    return lock;
}

// Seals the credentials under the password in a background worker.
QCoro::Task<GatewayResult<QString>> sealCredentials(AccountCredentials credentials, QString password) {
    // Exceptions from serialising or encrypting are caught inside the worker and turned into a
    // failure text, so the awaiting coroutine always gets a value.
    auto work = [credentials = std::move(credentials), password]() -> GatewayResult<QString> {
        try {
            QByteArray plain = credentials.toJsonText();
            const QString text = CredentialsCipher::encrypt(plain, password);
            // The JSON plaintext is wiped once the sealed text exists.
            wipeBytes(plain);
            return text;
        } catch (const std::exception& e) {
            return GatewayResult<QString>::failure(QString::fromUtf8(e.what()));
        }
    };
    GatewayResult<QString> sealed = co_await runInBackground(std::move(work));
    co_return sealed;
}

// Opens a stored credentials text with the password in a background worker. A wrong password fails
// the padding or, at the latest, the JSON of the credentials.
QCoro::Task<GatewayResult<AccountCredentials>> openSealed(QString text, QString password) {
    using Result = GatewayResult<AccountCredentials>;
    auto work = [text = std::move(text), password]() -> Result {
        try {
            std::optional<QByteArray> plain = CredentialsCipher::decrypt(text, password);
            if (!plain)
                return Result::failure(QStringLiteral("credentials could not be decrypted"));
            // Bad padding and unreadable JSON give the same failure text, so callers cannot tell
            // them apart.
            std::optional<AccountCredentials> credentials = AccountCredentials::fromJsonText(*plain);
            // Wiped before the check, so the plaintext is gone on both outcomes.
            wipeBytes(*plain);
            if (!credentials)
                return Result::failure(QStringLiteral("credentials could not be decrypted"));
            return *credentials;
        } catch (const std::exception& e) {
            return Result::failure(QString::fromUtf8(e.what()));
        }
    };
    Result opened = co_await runInBackground(std::move(work));
    co_return opened;
}

// The journal of a password change: each account's credentials sealed under the new password.
struct ResealedAccount {
    QString chainId;
    QString accountId;
    QString sealed;
};

QString journalText(const QList<ResealedAccount>& accounts) {
    // Compact JSON of the form {"accounts":[{"chain_id","account_id","sealed"}, ...]}.
    QJsonArray array;
    for (const ResealedAccount& a : accounts)
        array.append(QJsonObject{{QStringLiteral("chain_id"), a.chainId},
                                 {QStringLiteral("account_id"), a.accountId},
                                 {QStringLiteral("sealed"), a.sealed}});
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("accounts"), array}}).toJson(QJsonDocument::Compact));
}

// None when the text is not a journal this program wrote.
std::optional<QList<ResealedAccount>> parseJournal(const QString& text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    const QJsonValue accounts = doc.object().value(QStringLiteral("accounts"));
    // Text that is not an object with an "accounts" array gives none; an empty array is a valid
    // journal.
    if (!accounts.isArray())
        return std::nullopt;
    QList<ResealedAccount> out;
    for (const QJsonValue& v : accounts.toArray()) {
        const QJsonObject o = v.toObject();
        ResealedAccount a{o.value(QStringLiteral("chain_id")).toString(),
                          o.value(QStringLiteral("account_id")).toString(),
                          o.value(QStringLiteral("sealed")).toString()};
        // One entry without an account id or sealed text rejects the whole journal; chain_id may
        // be empty.
        if (a.accountId.isEmpty() || a.sealed.isEmpty())
            return std::nullopt;
        out.append(a);
    }
    return out;
}

// Finishes or undoes an interrupted change (the caller holds the lock). Throws SecureStoreError when
// the store does not answer; whatever was written before stays valid.
QCoro::Task<void> settleLocked() {
    SecureStore& store = Platform::secureStore();
    const QString journalKey = StorageKeys::passwordChangeJournal;
    const std::optional<QString> text = co_await store.read(journalKey);
    // No journal means no change was interrupted.
    if (!text)
        co_return;
    const std::optional<QList<ResealedAccount>> accounts = parseJournal(*text);
    if (!accounts) {
        // The damaged journal is removed below, so every account keeps the credentials it already
        // had.
        fLogger().e(QStringLiteral("password change: the journal is damaged and was dropped"));
    } else if (!accounts->isEmpty()) {
        const QString pwdKey = StorageKeys::deviceLocalPwd;
        const std::optional<QString> stored = co_await store.read(pwdKey);
        // All entries were sealed under the same new password, so opening the first one with the
        // stored password shows whether that password was committed. If the process stopped before
        // the password was written, the stored password is still the old one, the open fails and
        // the journal is dropped as undone.
        const QString first = accounts->first().sealed;
        // A missing password is tried as the empty string.
        const QString password = stored.value_or(QString());
        const GatewayResult<AccountCredentials> opened = co_await openSealed(first, password);
        if (opened.ok()) {
            for (const ResealedAccount& a : *accounts) {
                const QString key = StorageKeys::cosmosCredentials(a.chainId, a.accountId);
                // Rewriting an entry that was already written leaves the same text, so a settle
                // interrupted here can simply run again.
                co_await store.write(key, a.sealed);
            }
            fLogger().i(QStringLiteral("password change: finished"));
        } else {
            fLogger().i(QStringLiteral("password change: undone"));
        }
    }
    // Removed only after every write succeeded; if a write throws, the journal stays for the next
    // settle.
    co_await store.remove(journalKey);
}

} // namespace

QCoro::Task<GatewayResult<DerivedAccount>> SigningGateway::deriveAccount(QString mnemonic, QString name,
                                                                         QString chainId) {
    auto work0 = [mnemonic, name, chainId]() -> GatewayResult<DerivedAccount> {
        try {
            // The wallet comes from the words in the worker; its address becomes the record's
            // public address.
            auto wallet = std::make_shared<const Wallet>(Wallet::fromWords(Bip39::splitWords(mnemonic)));
            DerivedAccount out;
            out.credentials.mnemonic = mnemonic;
            out.credentials.record.name = name;
            out.credentials.record.chainId = chainId;
            // A fresh random id, so deriving the same mnemonic twice gives two accounts with
            // different ids.
            out.credentials.record.accountId = QUuid::createUuid().toString(QUuid::WithoutBraces);
            out.credentials.record.publicAddress = wallet->address();
            out.wallet = std::move(wallet);
            return out;
        } catch (const std::exception& e) {
            return GatewayResult<DerivedAccount>::failure(QString::fromUtf8(e.what()));
        }
    };
    GatewayResult<DerivedAccount> result0 = co_await runInBackground(std::move(work0));
    co_return result0;
}

QCoro::Task<GatewayResult<bool>> SigningGateway::storeCredentials(AccountCredentials credentials,
                                                                  QString password) {
    // The record is copied before the credentials are moved into the sealing.
    const AccountRecord record = credentials.record;
    // Sealing, with its key derivation, runs before the lock is taken, so other callers are not
    // held up by it.
    const GatewayResult<QString> sealed = co_await sealCredentials(std::move(credentials), password);
    if (!sealed.ok())
        co_return GatewayResult<bool>::failure(sealed.error());
    co_await credentialsLock().lock();
    AsyncLockGuard guard(credentialsLock());
    try {
        const QString key = StorageKeys::cosmosCredentials(record.chainId, record.accountId);
        const QString text = sealed.value();
        co_await Platform::secureStore().write(key, text);
    } catch (const std::exception& e) {
        // A failed secure write returns before the preferences are touched, so no public record or
        // marker exists without stored credentials.
        co_return GatewayResult<bool>::failure(QString::fromUtf8(e.what()));
    }
    Preferences& prefs = Platform::preferences();
    // readCredentials and changePassword refuse credentials whose marker differs from
    // SerializerId.
    prefs.setString(StorageKeys::cosmosSerializer(record.chainId, record.accountId),
                    QLatin1String(SerializerId));
    prefs.setString(StorageKeys::cosmosPublic(record.chainId, record.accountId),
                    QString::fromUtf8(record.toPublicJsonText()));
    co_return true;
}

GatewayResult<bool> SigningGateway::replacePublicRecord(const AccountRecord& record) {
    // A record without both id parts is refused and nothing is written.
    if (record.chainId.isEmpty() || record.accountId.isEmpty())
        return GatewayResult<bool>::failure(QStringLiteral("account record has no id"));
    Platform::preferences().setString(StorageKeys::cosmosPublic(record.chainId, record.accountId),
                                      QString::fromUtf8(record.toPublicJsonText()));
    return true;
}

GatewayResult<QList<AccountRecord>> SigningGateway::listPublicRecords() const {
    try {
        const Preferences& prefs = Platform::preferences();
        QList<AccountRecord> out;
        // Every preferences key is scanned; one record that is not a JSON object fails the whole
        // list.
        for (const QString& key : prefs.keys()) {
            if (!key.startsWith(PublicPrefix) || !key.endsWith(PublicSuffix))
                continue;
            const QString text = prefs.getString(key).value_or(QString());
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
            if (!doc.isObject())
                return GatewayResult<QList<AccountRecord>>::failure(
                    QStringLiteral("account record is damaged"));
            out.append(AccountRecord::fromPublicJson(doc.object()));
        }
        return out;
    } catch (const std::exception& e) {
        return GatewayResult<QList<AccountRecord>>::failure(QString::fromUtf8(e.what()));
    }
}

QCoro::Task<GatewayResult<AccountCredentials>>
SigningGateway::readCredentials(QString chainId, QString accountId, QString password) {
    using Result = GatewayResult<AccountCredentials>;
    co_await credentialsLock().lock();
    AsyncLockGuard guard(credentialsLock());
    std::optional<QString> stored;
    try {
        // An interrupted change is settled first, so the credentials read match the password now
        // stored.
        co_await settleLocked();
        const QString key = StorageKeys::cosmosCredentials(chainId, accountId);
        stored = co_await Platform::secureStore().read(key);
    } catch (const std::exception& e) {
        co_return Result::failure(QString::fromUtf8(e.what()));
    }
    if (!stored)
        co_return Result::failure(QStringLiteral("no credentials stored"));
    // Credentials without the expected marker are refused before any decryption is tried.
    if (Platform::preferences().getString(StorageKeys::cosmosSerializer(chainId, accountId)) !=
        QLatin1String(SerializerId))
        co_return Result::failure(QStringLiteral("credentials have an unknown format"));
    // A wrong password comes back as openSealed's failure text.
    Result opened = co_await openSealed(*stored, password);
    co_return opened;
}

QCoro::Task<bool> SigningGateway::clearAll() {
    bool ok = true;
    try {
        // The preferences are cleared even when the secure store fails, and the result is false if
        // either wipe failed.
        co_await Platform::secureStore().removeAll();
    } catch (const std::exception&) {
        ok = false;
    }
    if (!Platform::preferences().clear())
        ok = false;
    co_return ok;
}

QCoro::Task<bool> SigningGateway::settlePendingChange() {
    co_await credentialsLock().lock();
    AsyncLockGuard guard(credentialsLock());
    try {
        // Failures are logged and answered as false instead of thrown.
        co_await settleLocked();
    } catch (const std::exception& e) {
        fLogger().e(QStringLiteral("password change: could not be settled"), QString::fromUtf8(e.what()));
        co_return false;
    }
    co_return true;
}

QCoro::Task<GatewayResult<bool>> SigningGateway::changePassword(QString oldPassword, QString newPassword) {
    using Result = GatewayResult<bool>;
    co_await credentialsLock().lock();
    AsyncLockGuard guard(credentialsLock());
    SecureStore& store = Platform::secureStore();
    const GatewayResult<QList<AccountRecord>> listed = listPublicRecords();
    if (!listed.ok())
        co_return Result::failure(listed.error());

    // Every account's credentials, opened under the old password and sealed under the new one.
    QList<ResealedAccount> resealed;
    try {
        // Settled first, so the old password is checked against the credentials as they now stand.
        co_await settleLocked();
        for (const AccountRecord& record : listed.value()) {
            const QString label = record.chainId + QLatin1Char(':') + record.accountId;
            const QString key = StorageKeys::cosmosCredentials(record.chainId, record.accountId);
            const std::optional<QString> text = co_await store.read(key);
            const bool known = Platform::preferences().getString(StorageKeys::cosmosSerializer(
                                   record.chainId, record.accountId)) == QLatin1String(SerializerId);
            // Accounts without text or with an unknown marker stay out of the journal and keep
            // their current sealing.
            if (!text || !known) {
                fLogger().w(QStringLiteral("password change: no readable credentials for ") + label);
                continue;
            }
            const GatewayResult<AccountCredentials> opened = co_await openSealed(*text, oldPassword);
            if (!opened.ok()) {
                fLogger().w(QStringLiteral("password change: the credentials of ") + label +
                            QStringLiteral(" do not open with the old password and are left as they are"));
                continue;
            }
            const GatewayResult<QString> sealed = co_await sealCredentials(opened.value(), newPassword);
            // A sealing failure returns before anything is written, leaving the old password and
            // credentials in place.
            if (!sealed.ok())
                co_return Result::failure(sealed.error());
            resealed.append({record.chainId, record.accountId, sealed.value()});
        }
    } catch (const std::exception& e) {
        co_return Result::failure(QString::fromUtf8(e.what()));
    }

    const QString journalKey = StorageKeys::passwordChangeJournal;
    const QString pwdKey = StorageKeys::deviceLocalPwd;
    QString failure;
    try {
        const QString journal = journalText(resealed);
        // The journal is written before the password: if the process stops after this,
        // settleLocked decides from the stored password whether to finish or drop it.
        co_await store.write(journalKey, journal);
    } catch (const std::exception& e) {
        // Nothing has changed yet, so the failure leaves the store as it was.
        co_return Result::failure(QString::fromUtf8(e.what()));
    }
    try {
        // Writing the password is the commit point of the change.
        co_await store.write(pwdKey, newPassword);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty()) {
        // The store may have taken the password although it reported a failure: the journal is
        // settled against what it holds now (dropped when the old password stands, finished when
        // the new one does). When it cannot be read either, the next reader settles it.
        bool committed = false;
        try {
            co_await settleLocked();
            const std::optional<QString> stored = co_await store.read(pwdKey);
            // The change counts as done only when the store now holds exactly the new password.
            committed = stored == newPassword;
        } catch (const std::exception&) {
        }
        if (!committed)
            co_return Result::failure(failure);
        fLogger().i(QStringLiteral("password change: done although the store reported ") + failure);
        co_return true;
    }
    try {
        // The password is committed; the credentials follow, and the journal is removed last.
        for (const ResealedAccount& a : resealed) {
            const QString key = StorageKeys::cosmosCredentials(a.chainId, a.accountId);
            co_await store.write(key, a.sealed);
        }
        co_await store.remove(journalKey);
    } catch (const std::exception& e) {
        // Failures here are only logged: the journal stays and the next settle writes the
        // remaining credentials under the committed password.
        fLogger().w(QStringLiteral("password change: committed, the rest is finished by the next read: ") +
                    QString::fromUtf8(e.what()));
    }
    // The count covers only resealed accounts; skipped ones are not included.
    fLogger().i(QStringLiteral("password change: done for ") + QString::number(resealed.size()) +
                QStringLiteral(" account(s)"));
    co_return true;
}
