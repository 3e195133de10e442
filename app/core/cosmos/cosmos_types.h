#pragma once

#include "app/core/cosmos/decimal.h"
#include "app/core/txwire/tx_wire.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>

namespace Cosmos {

// How a broadcast waits: SYNC answers after the node's check, ASYNC at once, BLOCK after the
// transaction is in a block (the values of the chain's BroadcastMode).
enum class BroadcastMode { block = 1, sync = 2, async = 3 };

// A transaction signed in SIGN_MODE_DIRECT: the three parts of its TxRaw.
struct SignedTx {
    QByteArray bodyBytes;
    QByteArray authInfoBytes;
    QByteArray signature;

    // The protobuf encoding of the TxRaw (what is broadcast and what a peer receives).
    QByteArray txRawBytes() const;
    // Upper-case hex of SHA-256 over the TxRaw bytes: the chain's transaction hash.
    QString txHash() const;
};

// The chain's answer to a broadcast (cosmos.base.abci.v1beta1.TxResponse, the fields the client
// reads). Code 0 is success; any other code comes with the chain's raw log.
using TxResponse = TxWire::TxResponse;

// An account's number and next sequence, as the chain's auth module answers them.
struct AccountInfo {
    QString address;
    std::uint64_t accountNumber = 0;
    std::uint64_t sequence = 0;
};

} // namespace Cosmos

namespace Cosmos {

// A failure of the Cosmos SDK client: a missing account, a fee without gas, a refused or failed
// gRPC call, an answer that does not decode. Its text never carries key material.
class CosmosError : public std::runtime_error {
public:
    explicit CosmosError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace Cosmos
