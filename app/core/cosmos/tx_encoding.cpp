/*
 * Builds the protobuf parts of a contract-execution transaction and signs them in direct mode,
 * leaving the byte encodings to TxWire. The body and auth info are encoded first; signDirect signs
 * their SignDoc with the chain id and account number, and SignedTx joins the same bytes into the
 * TxRaw that is hashed and broadcast.
 */
#include "tx_encoding.h"

#include "app/core/keys/hashes.h"
#include "app/core/txwire/tx_wire.h"

#include <stdexcept>

namespace Cosmos {
namespace {

// True only for a non-empty run of ASCII digits: "100" passes, "1.5", "-1" and "" fail.
bool isIntegerText(const QString& s) {
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

QByteArray SignedTx::txRawBytes() const {
    return TxWire::txRaw(bodyBytes, authInfoBytes, signature);
}

QString SignedTx::txHash() const {
    return QString::fromLatin1(Hashes::sha256(txRawBytes()).toHex().toUpper());
}

QByteArray encodeExecuteContractBody(const QString& sender, const QString& contract, const QByteArray& msg,
                                     const QString& memo) {
    return TxWire::executeContractBody(QLatin1String(MsgExecuteContractTypeUrl), sender, contract, msg, memo);
}

QByteArray encodeAuthInfo(const QByteArray& publicKey, std::uint64_t sequence, const Fee& fee) {
    // Tested before the cast to unsigned, so a negative limit throws instead of wrapping to a huge
    // gas value.
    if (fee.gasLimit <= 0)
        throw std::invalid_argument("fee has no gas amount");
    QList<TxWire::Coin> amount;
    for (const FeeCoin& coin : fee.amount) {
        if (!isIntegerText(coin.amount))
            throw std::invalid_argument("fee amount is not an integer");
        amount.append({coin.denom, coin.amount});
    }
    return TxWire::authInfo(QLatin1String(Secp256k1PubKeyTypeUrl), publicKey, sequence, amount,
                            static_cast<std::uint64_t>(fee.gasLimit), fee.payer, fee.granter);
}

QByteArray encodeSignDoc(const QByteArray& bodyBytes, const QByteArray& authInfoBytes, const QString& chainId,
                         std::uint64_t accountNumber) {
    return TxWire::signDoc(bodyBytes, authInfoBytes, chainId, accountNumber);
}

SignedTx signDirect(const QByteArray& bodyBytes, const QByteArray& authInfoBytes, const QString& chainId,
                    std::uint64_t accountNumber, const Wallet& wallet) {
    const QByteArray doc = encodeSignDoc(bodyBytes, authInfoBytes, chainId, accountNumber);
    // Keeps the exact body and auth-info bytes that went into the signed document, since the
    // signature covers them.
    return SignedTx{bodyBytes, authInfoBytes, wallet.sign(doc)};
}

} // namespace Cosmos
