#pragma once

#include "account_record.h"
#include "gateway_result.h"

#include "app/core/keys/wallet.h"

#include <QCoroTask>
#include <QList>
#include <QString>

// A derived account: its credentials and the wallet they give.
struct DerivedAccount {
    AccountCredentials credentials;
    WalletPtr wallet;
};

// The signing gateway: derives accounts from mnemonics and keeps their credentials encrypted under
// the local password, in the secure store (the credentials) and the preferences (the public record
// and the credentials-format identifier). Every failure is answered as a value.
class SigningGateway {
public:
    // The credentials-format identifier kept beside every account.
    static inline const char* const SerializerId = "plovera.credentials.aes256ctr-pbkdf2sha1.v1";

    // Derives (in a background worker) the wallet of the mnemonic and a new account id.
    QCoro::Task<GatewayResult<DerivedAccount>> deriveAccount(QString mnemonic, QString name, QString chainId);
    // Writes the encrypted credentials, then the serializer item, then the public record.
    QCoro::Task<GatewayResult<bool>> storeCredentials(AccountCredentials credentials, QString password);
    GatewayResult<bool> replacePublicRecord(const AccountRecord& record);
    GatewayResult<QList<AccountRecord>> listPublicRecords() const;
    // The credentials of an account, decrypted (in a background worker) with the password.
    QCoro::Task<GatewayResult<AccountCredentials>> readCredentials(QString chainId, QString accountId,
                                                                   QString password);
    // Deletes every secure entry and every preference. Answers whether both stores accepted it.
    QCoro::Task<bool> clearAll();
};
