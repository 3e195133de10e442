#pragma once

// The C interface of the transaction wire module (module/tx_wire_module.cpp), which the
// application loads on its first transaction so that a start that signs nothing never maps the
// protobuf runtime. Both sides include this header; a change of it is a new interface number.
#include <cstddef>
#include <cstdint>

extern "C" {

inline constexpr int PloveraTxWireInterface = 1;

// Bytes, or UTF-8 text, lent for the length of one call.
struct PloveraTxWireSpan {
    const char* data;
    std::size_t size;
};

// Receives an encoding while the module's buffer is alive.
using PloveraTxWireOut = void (*)(void* context, const char* bytes, std::size_t size);

// The fields the client reads of a BroadcastTxResponse's tx_response.
struct PloveraTxWireTxResponse {
    std::int64_t height;
    PloveraTxWireSpan txhash;
    PloveraTxWireSpan codespace;
    std::uint32_t code;
    PloveraTxWireSpan data;
    PloveraTxWireSpan rawLog;
    std::int64_t gasWanted;
    std::int64_t gasUsed;
};
using PloveraTxWireAnswer = void (*)(void* context, const PloveraTxWireTxResponse* response);

// What a decoding answers.
enum PloveraTxWireDecoded {
    PloveraTxWireOk = 0,
    PloveraTxWireNotAMessage = 1,
    PloveraTxWireNoTxResponse = 2
};

using PloveraTxWireInterfaceFn = int (*)();
// cosmos.tx.v1beta1.TxRaw with one signature.
using PloveraTxWireTxRawFn = void (*)(PloveraTxWireSpan body, PloveraTxWireSpan authInfo,
                                      PloveraTxWireSpan signature, void* context, PloveraTxWireOut out);
// cosmos.tx.v1beta1.TxBody holding one cosmwasm.wasm.v1.MsgExecuteContract without funds.
using PloveraTxWireExecuteBodyFn = void (*)(PloveraTxWireSpan typeUrl, PloveraTxWireSpan sender,
                                            PloveraTxWireSpan contract, PloveraTxWireSpan msg,
                                            PloveraTxWireSpan memo, void* context, PloveraTxWireOut out);
// cosmos.tx.v1beta1.AuthInfo with one SIGN_MODE_DIRECT signer (a secp256k1 key in an Any) and the
// fee of `coins` denominations and amounts; `payer` and `granter` may be null.
using PloveraTxWireAuthInfoFn = void (*)(PloveraTxWireSpan keyTypeUrl, PloveraTxWireSpan publicKey,
                                         std::uint64_t sequence, const PloveraTxWireSpan* denoms,
                                         const PloveraTxWireSpan* amounts, std::size_t coins,
                                         std::uint64_t gasLimit, const PloveraTxWireSpan* payer,
                                         const PloveraTxWireSpan* granter, void* context,
                                         PloveraTxWireOut out);
// cosmos.tx.v1beta1.SignDoc.
using PloveraTxWireSignDocFn = void (*)(PloveraTxWireSpan body, PloveraTxWireSpan authInfo,
                                        PloveraTxWireSpan chainId, std::uint64_t accountNumber, void* context,
                                        PloveraTxWireOut out);
// cosmos.tx.v1beta1.BroadcastTxRequest.
using PloveraTxWireBroadcastRequestFn = void (*)(PloveraTxWireSpan tx, int mode, void* context,
                                                 PloveraTxWireOut out);
// Decodes a cosmos.tx.v1beta1.BroadcastTxResponse; `answer` is called only for PloveraTxWireOk.
using PloveraTxWireBroadcastResponseFn = int (*)(PloveraTxWireSpan bytes, void* context,
                                                 PloveraTxWireAnswer answer);

} // extern "C"
