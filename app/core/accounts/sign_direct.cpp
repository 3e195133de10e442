/*
 * Builds a SignDoc from a request's values and signs its protobuf encoding with a wallet,
 * answering the signature as base64 under "signature". parseSignDocValues fills the four fields
 * with defaults for absent ones; signDirect and signDirectSync then sign whatever encoded()
 * produces.
 */
#include "sign_direct.h"

#include "app/core/keys/encoding.h"
#include "app/core/keys/key_error.h"
#include "app/core/txwire/tx_wire.h"

QByteArray SignDoc::encoded() const {
    // These bytes are exactly what the signature covers, so any change to the field order or
    // encoding changes every signature.
    return TxWire::signDoc(bodyBytes, authInfoBytes, chainId, accountNumber);
}

namespace Accounts {

QMap<QString, QString> signDirectSync(const SignDoc& doc, const Wallet& wallet) {
    const QByteArray signature = wallet.sign(doc.encoded());
    return {{QStringLiteral("signature"), Encoding::toBase64(signature)}};
}

QCoro::Task<QMap<QString, QString>> signDirect(SignDoc doc, WalletPtr wallet) {
    // A null wallet fails with the same text as Accounts::BadCredText.
    if (!wallet)
        throw KeyError("get wallet failed: bad cred");
    co_return signDirectSync(doc, *wallet);
}

SignDoc parseSignDocValues(const QVariantMap& values) {
    SignDoc doc;
    const QByteArray body =
        Encoding::fromHex(values.value(QStringLiteral("bodyBytes")).toString(), "bodyBytes");
    const QByteArray auth =
        Encoding::fromHex(values.value(QStringLiteral("authInfoBytes")).toString(), "authInfoBytes");
    doc.bodyBytes = body;
    doc.authInfoBytes = auth;
    const QVariant chain = values.value(QStringLiteral("chainId"));
    // Only an absent or null chainId takes the default; an empty string that is present is kept.
    const QString chainId =
        chain.isValid() && !chain.isNull() ? chain.toString() : QLatin1String(DefaultSignChainId);
    doc.chainId = chainId;
    const QVariant number = values.value(QStringLiteral("accountNumber"));
    quint64 accountNumber = 0;
    if (number.isValid() && !number.isNull()) {
        bool ok = false;
        // Base 16: "1a" gives 26. A present but empty string fails the conversion and throws,
        // unlike an absent value.
        accountNumber = number.toString().toULongLong(&ok, 16);
        if (!ok)
            throw KeyError("accountNumber is not a hexadecimal number");
    }
    doc.accountNumber = accountNumber;
    return doc;
}

} // namespace Accounts
