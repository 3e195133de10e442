#include "tx_encoding.h"

#include "app/core/keys/hashes.h"

#include "cosmos/crypto/secp256k1/keys.pb.h"
#include "cosmos/tx/v1beta1/tx.pb.h"
#include "cosmwasm/wasm/v1/tx.pb.h"

#include <stdexcept>

namespace Cosmos {
namespace {

std::string bytes(const QByteArray& b) {
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

QByteArray serialize(const google::protobuf::MessageLite& message) {
    std::string out;
    if (!message.SerializeToString(&out))
        throw std::runtime_error("protobuf encoding failed");
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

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
    cosmos::tx::v1beta1::TxRaw raw;
    raw.set_body_bytes(bytes(bodyBytes));
    raw.set_auth_info_bytes(bytes(authInfoBytes));
    raw.add_signatures(bytes(signature));
    return serialize(raw);
}

QString SignedTx::txHash() const {
    return QString::fromLatin1(Hashes::sha256(txRawBytes()).toHex().toUpper());
}

QByteArray encodeExecuteContractBody(const QString& sender, const QString& contract, const QByteArray& msg,
                                     const QString& memo) {
    cosmwasm::wasm::v1::MsgExecuteContract execute;
    execute.set_sender(sender.toStdString());
    execute.set_contract(contract.toStdString());
    execute.set_msg(bytes(msg));
    cosmos::tx::v1beta1::TxBody body;
    auto* any = body.add_messages();
    any->set_type_url(MsgExecuteContractTypeUrl);
    any->set_value(bytes(serialize(execute)));
    body.set_memo(memo.toStdString());
    return serialize(body);
}

QByteArray encodeAuthInfo(const QByteArray& publicKey, std::uint64_t sequence, const Fee& fee) {
    if (fee.gasLimit <= 0)
        throw std::invalid_argument("fee has no gas amount");
    cosmos::crypto::secp256k1::PubKey key;
    key.set_key(bytes(publicKey));
    cosmos::tx::v1beta1::AuthInfo info;
    auto* signer = info.add_signer_infos();
    signer->mutable_public_key()->set_type_url(Secp256k1PubKeyTypeUrl);
    signer->mutable_public_key()->set_value(bytes(serialize(key)));
    signer->mutable_mode_info()->mutable_single()->set_mode(cosmos::tx::signing::v1beta1::SIGN_MODE_DIRECT);
    signer->set_sequence(sequence);
    auto* pbFee = info.mutable_fee();
    for (const FeeCoin& coin : fee.amount) {
        if (!isIntegerText(coin.amount))
            throw std::invalid_argument("fee amount is not an integer");
        auto* c = pbFee->add_amount();
        c->set_denom(coin.denom.toStdString());
        c->set_amount(coin.amount.toStdString());
    }
    pbFee->set_gas_limit(static_cast<std::uint64_t>(fee.gasLimit));
    if (fee.payer)
        pbFee->set_payer(fee.payer->toStdString());
    if (fee.granter)
        pbFee->set_granter(fee.granter->toStdString());
    return serialize(info);
}

QByteArray encodeSignDoc(const QByteArray& bodyBytes, const QByteArray& authInfoBytes, const QString& chainId,
                         std::uint64_t accountNumber) {
    cosmos::tx::v1beta1::SignDoc doc;
    doc.set_body_bytes(bytes(bodyBytes));
    doc.set_auth_info_bytes(bytes(authInfoBytes));
    doc.set_chain_id(chainId.toStdString());
    doc.set_account_number(accountNumber);
    return serialize(doc);
}

SignedTx signDirect(const QByteArray& bodyBytes, const QByteArray& authInfoBytes, const QString& chainId,
                    std::uint64_t accountNumber, const Wallet& wallet) {
    const QByteArray doc = encodeSignDoc(bodyBytes, authInfoBytes, chainId, accountNumber);
    return SignedTx{bodyBytes, authInfoBytes, wallet.sign(doc)};
}

} // namespace Cosmos
