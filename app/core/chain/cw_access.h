#pragma once

#include "app/base/constant/default_fee.h"
#include "app/core/cosmos/cosmos_types.h"
#include "app/core/keys/wallet.h"
#include "korvex/models/ordered_json.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QString>

#include <optional>

// The answer of a smart query: the value {"data": the contract's answer}, or a failure text.
struct CwQueryResult {
    std::optional<QJsonValue> value;
    QString failure;

    bool ok() const { return value.has_value(); }
};

// GET <restBaseUrl>/cosmwasm/wasm/v1/contract/<contract>/smart/<base64 of the message's JSON,
// percent-encoded>.
QCoro::Task<CwQueryResult> cwQueryByHttp(QString contractAddress, QString restBaseUrl, OrderedJson message);
QCoro::Task<CwQueryResult> cwQuery(QString contractAddress, QString restBaseUrl, OrderedJson message);

// One MsgExecuteContract from the wallet's address to `contractAddress`, signed in SIGN_MODE_DIRECT
// with the sender's account number and sequence and the node's chain id. Not broadcast.
QCoro::Task<Cosmos::SignedTx> cwTxSign(QString contractAddress, Fee fee, OrderedJson message,
                                       WalletPtr wallet);
// cwTxSign for the Vrek data contract, then cwBroadcastTx.
QCoro::Task<Cosmos::TxResponse> cwExec(Fee fee, OrderedJson message, WalletPtr wallet,
                                       Cosmos::BroadcastMode mode = Cosmos::BroadcastMode::sync);
QCoro::Task<Cosmos::TxResponse> cwBroadcastTx(Cosmos::BroadcastMode mode, Cosmos::SignedTx tx);
