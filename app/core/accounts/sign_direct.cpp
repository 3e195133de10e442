#include "sign_direct.h"

#include "app/core/keys/encoding.h"
#include "app/core/keys/key_error.h"

#include <string>

namespace Accounts {

QMap<QString, QString> signDirectSync(const SignDoc& doc, const Wallet& wallet) {
    std::string bytes;
    if (!doc.SerializeToString(&bytes))
        throw KeyError("sign document could not be encoded");
    const QByteArray signature = wallet.sign(QByteArray(bytes.data(), qsizetype(bytes.size())));
    return {{QStringLiteral("signature"), Encoding::toBase64(signature)}};
}

QCoro::Task<QMap<QString, QString>> signDirect(SignDoc doc, WalletPtr wallet) {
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
    doc.set_body_bytes(body.constData(), std::size_t(body.size()));
    doc.set_auth_info_bytes(auth.constData(), std::size_t(auth.size()));
    const QVariant chain = values.value(QStringLiteral("chainId"));
    const QString chainId =
        chain.isValid() && !chain.isNull() ? chain.toString() : QLatin1String(DefaultSignChainId);
    doc.set_chain_id(chainId.toStdString());
    const QVariant number = values.value(QStringLiteral("accountNumber"));
    quint64 accountNumber = 0;
    if (number.isValid() && !number.isNull()) {
        bool ok = false;
        accountNumber = number.toString().toULongLong(&ok, 16);
        if (!ok)
            throw KeyError("accountNumber is not a hexadecimal number");
    }
    doc.set_account_number(accountNumber);
    return doc;
}

} // namespace Accounts
