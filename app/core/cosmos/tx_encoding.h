#pragma once

#include "app/base/constant/default_fee.h"
#include "app/core/cosmos/cosmos_types.h"
#include "app/core/keys/wallet.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// Protobuf encodings of a Cosmos SDK transaction as a standard direct-mode signer builds them:
// proto3 with default values left out and fields in number order.
namespace Cosmos {

inline const char* const MsgExecuteContractTypeUrl = "/cosmwasm.wasm.v1.MsgExecuteContract";
inline const char* const Secp256k1PubKeyTypeUrl = "/cosmos.crypto.secp256k1.PubKey";

// TxBody with one MsgExecuteContract {sender, contract, msg, no funds} and the memo.
QByteArray encodeExecuteContractBody(const QString& sender, const QString& contract, const QByteArray& msg,
                                     const QString& memo = {});
// AuthInfo with one signer (compressed secp256k1 key, SIGN_MODE_DIRECT, sequence) and the fee.
// Throws std::invalid_argument for a fee without gas or with an amount that is not an integer.
QByteArray encodeAuthInfo(const QByteArray& publicKey, std::uint64_t sequence, const Fee& fee);
QByteArray encodeSignDoc(const QByteArray& bodyBytes, const QByteArray& authInfoBytes, const QString& chainId,
                         std::uint64_t accountNumber);
// Signs the SignDoc of the two parts with the wallet (SHA-256, RFC 6979, low S, r || s).
SignedTx signDirect(const QByteArray& bodyBytes, const QByteArray& authInfoBytes, const QString& chainId,
                    std::uint64_t accountNumber, const Wallet& wallet);

} // namespace Cosmos
