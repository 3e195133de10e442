#pragma once

#include <QCoroTask>
#include <QString>

namespace Accounts {

// The user's compressed public key in hex (the `userkey`), "" when none is stored or the store fails.
QCoro::Task<QString> getUserPubKey();
QCoro::Task<void> saveUserPubKey(QString publicKeyHex);

} // namespace Accounts
