// The protobuf encodings and decodings of the client's transactions behind the C interface of
// wire_interface.h. Proto3 with the generated lite code: default values are left out and fields
// are written in number order, as a standard direct-mode signer writes them.
#include "app/core/txwire/wire_interface.h"

#include "cosmos/crypto/secp256k1/keys.pb.h"
#include "cosmos/tx/v1beta1/service.pb.h"
#include "cosmos/tx/v1beta1/tx.pb.h"
#include "cosmwasm/wasm/v1/tx.pb.h"

#include <climits>
#include <string>

namespace {

// Copies the lent bytes into the std::string the generated setters take. Size 0 gives "", which
// proto3 leaves out of the encoding.
std::string text(PloveraTxWireSpan s) {
    return std::string(s.data, s.size);
}

// Lends the string's bytes without copying, so the span is valid only while that string lives.
PloveraTxWireSpan span(const std::string& s) {
    return {s.data(), s.size()};
}

// Serialises into a local buffer and hands it to `out`. The bytes die when this returns, so the
// callback must copy whatever it keeps.
void give(const google::protobuf::MessageLite& message, void* context, PloveraTxWireOut out) {
    const std::string bytes = message.SerializeAsString();
    out(context, bytes.data(), bytes.size());
}

} // namespace

// C linkage keeps the names unmangled for the loader's symbol lookup. Default visibility exports
// them even when the module is built with hidden symbols.
#define PLOVERA_EXPORT extern "C" __attribute__((visibility("default")))

// Answers what the loader expects of this module; a different number is a module of another build.
PLOVERA_EXPORT int plovera_txwire_interface() {
    return PloveraTxWireInterface;
}

// Exactly one signature is added. Body and authInfo go in as the already-encoded bytes, not as
// messages.
PLOVERA_EXPORT void plovera_txwire_tx_raw(PloveraTxWireSpan body, PloveraTxWireSpan authInfo,
                                          PloveraTxWireSpan signature, void* context, PloveraTxWireOut out) {
    cosmos::tx::v1beta1::TxRaw raw;
    raw.set_body_bytes(text(body));
    raw.set_auth_info_bytes(text(authInfo));
    raw.add_signatures(text(signature));
    give(raw, context, out);
}

PLOVERA_EXPORT void plovera_txwire_execute_body(PloveraTxWireSpan typeUrl, PloveraTxWireSpan sender,
                                                PloveraTxWireSpan contract, PloveraTxWireSpan msg,
                                                PloveraTxWireSpan memo, void* context, PloveraTxWireOut out) {
    // The contract message is encoded first, then nested as the value of an Any whose type URL the
    // caller supplies; no funds are set.
    cosmwasm::wasm::v1::MsgExecuteContract execute;
    execute.set_sender(text(sender));
    execute.set_contract(text(contract));
    execute.set_msg(text(msg));
    cosmos::tx::v1beta1::TxBody body;
    auto* any = body.add_messages();
    any->set_type_url(text(typeUrl));
    any->set_value(execute.SerializeAsString());
    body.set_memo(text(memo));
    give(body, context, out);
}

PLOVERA_EXPORT void plovera_txwire_auth_info(PloveraTxWireSpan keyTypeUrl, PloveraTxWireSpan publicKey,
                                             std::uint64_t sequence, const PloveraTxWireSpan* denoms,
                                             const PloveraTxWireSpan* amounts, std::size_t coins,
                                             std::uint64_t gasLimit, const PloveraTxWireSpan* payer,
                                             const PloveraTxWireSpan* granter, void* context,
                                             PloveraTxWireOut out) {
    // The key is wrapped in its own PubKey message, whose encoding becomes the value of the
    // signer's Any under keyTypeUrl.
    cosmos::crypto::secp256k1::PubKey key;
    key.set_key(text(publicKey));
    cosmos::tx::v1beta1::AuthInfo info;
    auto* signer = info.add_signer_infos();
    signer->mutable_public_key()->set_type_url(text(keyTypeUrl));
    signer->mutable_public_key()->set_value(key.SerializeAsString());
    signer->mutable_mode_info()->mutable_single()->set_mode(cosmos::tx::signing::v1beta1::SIGN_MODE_DIRECT);
    signer->set_sequence(sequence);
    auto* fee = info.mutable_fee();
    // `denoms` and `amounts` are parallel arrays read at the same index, each needing at least
    // `coins` spans. A `coins` of 0 gives a fee with no amounts.
    for (std::size_t i = 0; i < coins; ++i) {
        auto* c = fee->add_amount();
        c->set_denom(text(denoms[i]));
        c->set_amount(text(amounts[i]));
    }
    fee->set_gas_limit(gasLimit);
    // A null pointer leaves the field out. A non-null span of size 0 ends up absent as well, since
    // proto3 omits empty strings.
    if (payer)
        fee->set_payer(text(*payer));
    if (granter)
        fee->set_granter(text(*granter));
    give(info, context, out);
}

PLOVERA_EXPORT void plovera_txwire_sign_doc(PloveraTxWireSpan body, PloveraTxWireSpan authInfo,
                                            PloveraTxWireSpan chainId, std::uint64_t accountNumber,
                                            void* context, PloveraTxWireOut out) {
    // Body and authInfo are the encoded bytes from the two functions above, taken as they are, so
    // the same bytes must later go into the TxRaw.
    cosmos::tx::v1beta1::SignDoc doc;
    doc.set_body_bytes(text(body));
    doc.set_auth_info_bytes(text(authInfo));
    doc.set_chain_id(text(chainId));
    doc.set_account_number(accountNumber);
    give(doc, context, out);
}

PLOVERA_EXPORT void plovera_txwire_broadcast_request(PloveraTxWireSpan tx, int mode, void* context,
                                                     PloveraTxWireOut out) {
    cosmos::tx::v1beta1::BroadcastTxRequest request;
    request.set_tx_bytes(text(tx));
    // The integer is passed through as the BroadcastMode number.
    request.set_mode(static_cast<cosmos::tx::v1beta1::BroadcastMode>(mode));
    give(request, context, out);
}

PLOVERA_EXPORT int plovera_txwire_broadcast_response(PloveraTxWireSpan bytes, void* context,
                                                     PloveraTxWireAnswer answer) {
    cosmos::tx::v1beta1::BroadcastTxResponse reply;
    // ParseFromArray takes an int length, so inputs longer than INT_MAX are refused before the
    // cast rather than truncated.
    if (bytes.size > static_cast<std::size_t>(INT_MAX) ||
        !reply.ParseFromArray(bytes.data, static_cast<int>(bytes.size)))
        return PloveraTxWireNotAMessage;
    // A message that parses but has no tx_response returns NoTxResponse without calling `answer`.
    if (!reply.has_tx_response())
        return PloveraTxWireNoTxResponse;
    const auto& r = reply.tx_response();
    // These spans point into the strings of `reply`, so they are valid only during the `answer`
    // call, which happens before `reply` is destroyed.
    const PloveraTxWireTxResponse response{r.height(),     span(r.txhash()), span(r.codespace()),
                                           r.code(),       span(r.data()),   span(r.raw_log()),
                                           r.gas_wanted(), r.gas_used()};
    answer(context, &response);
    return PloveraTxWireOk;
}
