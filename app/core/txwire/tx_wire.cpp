// Proto3 with the generated lite code: default values are left out and fields are written in
// number order, as a standard direct-mode signer writes them.
#include "app/core/txwire/tx_wire.h"

#include "cosmos/crypto/secp256k1/keys.pb.h"
#include "cosmos/tx/v1beta1/service.pb.h"
#include "cosmos/tx/v1beta1/tx.pb.h"
#include "cosmwasm/wasm/v1/tx.pb.h"

#include <climits>
#include <string>

namespace TxWire {

namespace {

// Keeps every byte of the QByteArray, embedded zeros included.
std::string bytes(const QByteArray& b) {
    return b.toStdString();
}

// Converts to UTF-8.
std::string text(const QString& s) {
    return s.toStdString();
}

// One serialisation, copied into the returned QByteArray.
QByteArray encoded(const google::protobuf::MessageLite& message) {
    return QByteArray::fromStdString(message.SerializeAsString());
}

} // namespace

// Gives the same encoding as plovera_txwire_tx_raw, built in-process from Qt types, again with one
// signature.
QByteArray txRaw(const QByteArray& body, const QByteArray& authInfo, const QByteArray& signature) {
    cosmos::tx::v1beta1::TxRaw raw;
    raw.set_body_bytes(bytes(body));
    raw.set_auth_info_bytes(bytes(authInfo));
    raw.add_signatures(bytes(signature));
    return encoded(raw);
}

// The MsgExecuteContract is encoded first and nested as the value of the body's single Any. An
// empty memo is left out of the encoding.
QByteArray executeContractBody(const QString& typeUrl, const QString& sender, const QString& contract,
                               const QByteArray& msg, const QString& memo) {
    cosmwasm::wasm::v1::MsgExecuteContract execute;
    execute.set_sender(text(sender));
    execute.set_contract(text(contract));
    execute.set_msg(bytes(msg));
    cosmos::tx::v1beta1::TxBody body;
    auto* any = body.add_messages();
    any->set_type_url(text(typeUrl));
    any->set_value(execute.SerializeAsString());
    body.set_memo(text(memo));
    return encoded(body);
}

// Each Coin becomes one fee amount, in list order; an empty list gives a fee holding only the gas
// limit. A nullopt payer or granter leaves the field out, and so does an empty text.
QByteArray authInfo(const QString& keyTypeUrl, const QByteArray& publicKey, std::uint64_t sequence,
                    const QList<Coin>& amount, std::uint64_t gasLimit, const std::optional<QString>& payer,
                    const std::optional<QString>& granter) {
    cosmos::crypto::secp256k1::PubKey key;
    key.set_key(bytes(publicKey));
    cosmos::tx::v1beta1::AuthInfo info;
    auto* signer = info.add_signer_infos();
    signer->mutable_public_key()->set_type_url(text(keyTypeUrl));
    signer->mutable_public_key()->set_value(key.SerializeAsString());
    signer->mutable_mode_info()->mutable_single()->set_mode(cosmos::tx::signing::v1beta1::SIGN_MODE_DIRECT);
    signer->set_sequence(sequence);
    auto* fee = info.mutable_fee();
    for (const Coin& coin : amount) {
        auto* c = fee->add_amount();
        c->set_denom(text(coin.denom));
        c->set_amount(text(coin.amount));
    }
    fee->set_gas_limit(gasLimit);
    if (payer)
        fee->set_payer(text(*payer));
    if (granter)
        fee->set_granter(text(*granter));
    return encoded(info);
}

// Takes the bytes returned by executeContractBody and authInfo. The signature over this encoding
// goes into txRaw together with those same two byte arrays.
QByteArray signDoc(const QByteArray& body, const QByteArray& authInfo, const QString& chainId,
                   std::uint64_t accountNumber) {
    cosmos::tx::v1beta1::SignDoc doc;
    doc.set_body_bytes(bytes(body));
    doc.set_auth_info_bytes(bytes(authInfo));
    doc.set_chain_id(text(chainId));
    doc.set_account_number(accountNumber);
    return encoded(doc);
}

QByteArray broadcastTxRequest(const QByteArray& tx, int mode) {
    cosmos::tx::v1beta1::BroadcastTxRequest request;
    request.set_tx_bytes(bytes(tx));
    request.set_mode(static_cast<cosmos::tx::v1beta1::BroadcastMode>(mode));
    return encoded(request);
}

Decoded broadcastTxResponse(const QByteArray& bytes, TxResponse& out) {
    cosmos::tx::v1beta1::BroadcastTxResponse reply;
    // The length is checked against INT_MAX before ParseFromArray gets an int.
    if (bytes.size() > INT_MAX || !reply.ParseFromArray(bytes.constData(), int(bytes.size())))
        return Decoded::notAResponse;
    if (!reply.has_tx_response())
        return Decoded::noTxResponse;
    // `out` is written only on Decoded::ok and is left untouched on the other two results. Every
    // string field, data included, is read as UTF-8 into a QString.
    const auto& r = reply.tx_response();
    out.height = r.height();
    out.txhash = QString::fromStdString(r.txhash());
    out.codespace = QString::fromStdString(r.codespace());
    out.code = r.code();
    out.data = QString::fromStdString(r.data());
    out.rawLog = QString::fromStdString(r.raw_log());
    out.gasWanted = r.gas_wanted();
    out.gasUsed = r.gas_used();
    return Decoded::ok;
}

} // namespace TxWire
