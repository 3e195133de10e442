#include "signing_gateway.h"

#include "app/base/utils/background.h"
#include "credentials_cipher.h"

#include "app/base/platform/platform.h"
#include "app/base/stores/storage_utils.h"
#include "app/core/keys/bip39.h"
#include "app/core/keys/key_error.h"
#include "app/core/keys/secure_bytes.h"

#include <QJsonDocument>
#include <QUuid>

namespace {

const QString PublicPrefix = QStringLiteral("cosmosSharedPrefs_");
const QString PublicSuffix = QStringLiteral(":public");

} // namespace

QCoro::Task<GatewayResult<DerivedAccount>> SigningGateway::deriveAccount(QString mnemonic, QString name,
                                                                         QString chainId) {
    auto work0 = [mnemonic, name, chainId]() -> GatewayResult<DerivedAccount> {
        try {
            auto wallet = std::make_shared<const Wallet>(Wallet::fromWords(Bip39::splitWords(mnemonic)));
            DerivedAccount out;
            out.credentials.mnemonic = mnemonic;
            out.credentials.record.name = name;
            out.credentials.record.chainId = chainId;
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
    const AccountRecord record = credentials.record;
    auto work1 = [credentials = std::move(credentials), password]() -> GatewayResult<QString> {
        try {
            QByteArray plain = credentials.toJsonText();
            const QString text = CredentialsCipher::encrypt(plain, password);
            wipeBytes(plain);
            return text;
        } catch (const std::exception& e) {
            return GatewayResult<QString>::failure(QString::fromUtf8(e.what()));
        }
    };
    const GatewayResult<QString> sealed = co_await runInBackground(std::move(work1));
    if (!sealed.ok())
        co_return GatewayResult<bool>::failure(sealed.error());
    try {
        co_await Platform::secureStore().write(
            StorageKeys::cosmosCredentials(record.chainId, record.accountId), sealed.value());
    } catch (const std::exception& e) {
        co_return GatewayResult<bool>::failure(QString::fromUtf8(e.what()));
    }
    Preferences& prefs = Platform::preferences();
    prefs.setString(StorageKeys::cosmosSerializer(record.chainId, record.accountId),
                    QLatin1String(SerializerId));
    prefs.setString(StorageKeys::cosmosPublic(record.chainId, record.accountId),
                    QString::fromUtf8(record.toPublicJsonText()));
    co_return true;
}

GatewayResult<bool> SigningGateway::replacePublicRecord(const AccountRecord& record) {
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
    std::optional<QString> stored;
    try {
        stored = co_await Platform::secureStore().read(StorageKeys::cosmosCredentials(chainId, accountId));
    } catch (const std::exception& e) {
        co_return Result::failure(QString::fromUtf8(e.what()));
    }
    if (!stored)
        co_return Result::failure(QStringLiteral("no credentials stored"));
    if (Platform::preferences().getString(StorageKeys::cosmosSerializer(chainId, accountId)) !=
        QLatin1String(SerializerId))
        co_return Result::failure(QStringLiteral("credentials have an unknown format"));
    auto work2 = [text = *stored, password]() -> Result {
        try {
            std::optional<QByteArray> plain = CredentialsCipher::decrypt(text, password);
            if (!plain)
                return Result::failure(QStringLiteral("credentials could not be decrypted"));
            std::optional<AccountCredentials> credentials = AccountCredentials::fromJsonText(*plain);
            wipeBytes(*plain);
            if (!credentials)
                return Result::failure(QStringLiteral("credentials could not be decrypted"));
            return *credentials;
        } catch (const std::exception& e) {
            return Result::failure(QString::fromUtf8(e.what()));
        }
    };
    Result result2 = co_await runInBackground(std::move(work2));
    co_return result2;
}

QCoro::Task<bool> SigningGateway::clearAll() {
    bool ok = true;
    try {
        co_await Platform::secureStore().removeAll();
    } catch (const std::exception&) {
        ok = false;
    }
    if (!Platform::preferences().clear())
        ok = false;
    co_return ok;
}
