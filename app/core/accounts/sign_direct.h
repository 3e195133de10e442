#pragma once

#include "app/core/keys/wallet.h"

#include <QByteArray>
#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QVariantMap>

// The four fields of a cosmos.tx.v1beta1.SignDoc.
struct SignDoc {
    QByteArray bodyBytes;
    QByteArray authInfoBytes;
    QString chainId;
    quint64 accountNumber = 0;

    // Its protobuf encoding: what a direct-mode signature covers.
    QByteArray encoded() const;
};

namespace Accounts {

inline const char* const DefaultSignChainId = "cosmos:merovan-dev-1";

// {"signature": base64 of the wallet's signature over the SignDoc's protobuf encoding}.
QCoro::Task<QMap<QString, QString>> signDirect(SignDoc doc, WalletPtr wallet);
QMap<QString, QString> signDirectSync(const SignDoc& doc, const Wallet& wallet);

// A SignDoc from a request's values: "bodyBytes" and "authInfoBytes" as hex ("" when absent),
// "chainId" (default "cosmos:merovan-dev-1"), "accountNumber" as a hexadecimal number (0 when
// absent). Bad hex or a bad number throws KeyError.
SignDoc parseSignDocValues(const QVariantMap& values);

} // namespace Accounts
