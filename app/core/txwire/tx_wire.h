#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// The protobuf messages of the client's transactions, encoded and decoded with the lite protobuf
// runtime (the generated code of plovera_proto).
namespace TxWire {

struct Coin {
    QString denom;
    QString amount; // an integer text
};

// The fields the client reads of a cosmos.base.abci.v1beta1.TxResponse.
struct TxResponse {
    qint64 height = 0;
    QString txhash;
    QString codespace;
    std::uint32_t code = 0;
    QString data;
    QString rawLog;
    qint64 gasWanted = 0;
    qint64 gasUsed = 0;

    bool ok() const { return code == 0; }
};

QByteArray txRaw(const QByteArray& body, const QByteArray& authInfo, const QByteArray& signature);
QByteArray executeContractBody(const QString& typeUrl, const QString& sender, const QString& contract,
                               const QByteArray& msg, const QString& memo);
QByteArray authInfo(const QString& keyTypeUrl, const QByteArray& publicKey, std::uint64_t sequence,
                    const QList<Coin>& amount, std::uint64_t gasLimit, const std::optional<QString>& payer,
                    const std::optional<QString>& granter);
QByteArray signDoc(const QByteArray& body, const QByteArray& authInfo, const QString& chainId,
                   std::uint64_t accountNumber);
QByteArray broadcastTxRequest(const QByteArray& tx, int mode);

enum class Decoded { ok, notAResponse, noTxResponse };
// The tx_response of a BroadcastTxResponse's bytes, into `out` when it decodes.
Decoded broadcastTxResponse(const QByteArray& bytes, TxResponse& out);

} // namespace TxWire
