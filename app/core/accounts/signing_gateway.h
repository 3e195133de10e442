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
//
// A change of the local password re-seals every account's credentials under the new password in
// three steps over the secure store, each of them one write that the store takes whole or not at
// all: (1) a journal entry with every account's credentials already sealed under the new password;
// (2) the new local password (the commit); (3) each sealed text over the account's entry, then the
// journal's removal. Whatever stops the change (a refusal of the store, a crash), the journal tells
// the next reader how to settle it: when its texts open under the stored local password the change
// was committed and is finished, otherwise it is undone by dropping the journal. Until then the
// stored local password opens the account either way, and it is the only one the unlock accepts.
// Reads, stores and changes of credentials are serialised, so none sees a change half done.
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

    // Changes the local password from `oldPassword` (the stored one) to `newPassword`, re-sealing the
    // credentials of every listed account that opens under `oldPassword` (others are left as they
    // are, with a log line). Answers true once the new password is the stored one, even when the
    // last step is left to the next reader; a failure means that nothing changed and the old
    // password still holds.
    QCoro::Task<GatewayResult<bool>> changePassword(QString oldPassword, QString newPassword);
    // Finishes or undoes a change that was interrupted. Answers false (and logs why) when the secure
    // store did not answer; the journal then stays for the next attempt.
    QCoro::Task<bool> settlePendingChange();
};
