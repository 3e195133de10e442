#include "app/core/txwire/tx_wire.h"

#include "app/base/utils/module_library.h"
#include "app/core/txwire/wire_interface.h"

#include <QLibrary>

#include <deque>
#include <string>
#include <vector>

namespace TxWire {

namespace {

struct Module {
    PloveraTxWireTxRawFn txRaw = nullptr;
    PloveraTxWireExecuteBodyFn executeBody = nullptr;
    PloveraTxWireAuthInfoFn authInfo = nullptr;
    PloveraTxWireSignDocFn signDoc = nullptr;
    PloveraTxWireBroadcastRequestFn broadcastRequest = nullptr;
    PloveraTxWireBroadcastResponseFn broadcastResponse = nullptr;
    QString error; // why the module is not there; empty when it is
};

template <typename F> F resolved(QLibrary& library, const char* name) {
    return reinterpret_cast<F>(library.resolve(name));
}

// Loaded once, from any thread (signing runs on workers), and never unloaded.
const Module& module() {
    static const Module loaded = [] {
        Module m;
        static QLibrary library;
        if (!ModuleLibrary::load(library, QStringLiteral(PLOVERA_TXWIRE_MODULE), &m.error))
            return m;
        const auto version = resolved<PloveraTxWireInterfaceFn>(library, "plovera_txwire_interface");
        m.txRaw = resolved<PloveraTxWireTxRawFn>(library, "plovera_txwire_tx_raw");
        m.executeBody = resolved<PloveraTxWireExecuteBodyFn>(library, "plovera_txwire_execute_body");
        m.authInfo = resolved<PloveraTxWireAuthInfoFn>(library, "plovera_txwire_auth_info");
        m.signDoc = resolved<PloveraTxWireSignDocFn>(library, "plovera_txwire_sign_doc");
        m.broadcastRequest =
            resolved<PloveraTxWireBroadcastRequestFn>(library, "plovera_txwire_broadcast_request");
        m.broadcastResponse =
            resolved<PloveraTxWireBroadcastResponseFn>(library, "plovera_txwire_broadcast_response");
        if (!version || version() != PloveraTxWireInterface || !m.txRaw || !m.executeBody || !m.authInfo ||
            !m.signDoc || !m.broadcastRequest || !m.broadcastResponse) {
            m.txRaw = nullptr;
            m.error =
                QStringLiteral("%1 is not the transaction wire module of this build").arg(library.fileName());
        }
        return m;
    }();
    if (!loaded.txRaw)
        throw TxWireError("the transaction encoder cannot be loaded: " + loaded.error.toStdString());
    return loaded;
}

// Lends bytes and texts to one call of the module, keeping the texts' UTF-8 copies alive until the
// call has returned (a deque does not move what it holds as it grows).
struct Spans {
    std::deque<std::string> keep;
    PloveraTxWireSpan operator()(const QByteArray& b) { return {b.constData(), std::size_t(b.size())}; }
    PloveraTxWireSpan operator()(const QString& s) {
        const std::string& k = keep.emplace_back(s.toStdString());
        return {k.data(), k.size()};
    }
};

void collect(void* context, const char* bytes, std::size_t size) {
    static_cast<QByteArray*>(context)->append(bytes, qsizetype(size));
}

QString fromSpan(PloveraTxWireSpan s) {
    return QString::fromUtf8(s.data, qsizetype(s.size));
}

} // namespace

QByteArray txRaw(const QByteArray& body, const QByteArray& authInfo, const QByteArray& signature) {
    const Module& m = module();
    Spans span;
    QByteArray out;
    m.txRaw(span(body), span(authInfo), span(signature), &out, &collect);
    return out;
}

QByteArray executeContractBody(const QString& typeUrl, const QString& sender, const QString& contract,
                               const QByteArray& msg, const QString& memo) {
    const Module& m = module();
    Spans span;
    QByteArray out;
    m.executeBody(span(typeUrl), span(sender), span(contract), span(msg), span(memo), &out, &collect);
    return out;
}

QByteArray authInfo(const QString& keyTypeUrl, const QByteArray& publicKey, std::uint64_t sequence,
                    const QList<Coin>& amount, std::uint64_t gasLimit, const std::optional<QString>& payer,
                    const std::optional<QString>& granter) {
    const Module& m = module();
    Spans span;
    std::vector<PloveraTxWireSpan> denoms, amounts;
    for (const Coin& c : amount) {
        denoms.push_back(span(c.denom));
        amounts.push_back(span(c.amount));
    }
    const std::optional<PloveraTxWireSpan> payerSpan =
        payer ? std::optional<PloveraTxWireSpan>(span(*payer)) : std::nullopt;
    const std::optional<PloveraTxWireSpan> granterSpan =
        granter ? std::optional<PloveraTxWireSpan>(span(*granter)) : std::nullopt;
    QByteArray out;
    m.authInfo(span(keyTypeUrl), span(publicKey), sequence, denoms.data(), amounts.data(), denoms.size(),
               gasLimit, payerSpan ? &*payerSpan : nullptr, granterSpan ? &*granterSpan : nullptr, &out,
               &collect);
    return out;
}

QByteArray signDoc(const QByteArray& body, const QByteArray& authInfo, const QString& chainId,
                   std::uint64_t accountNumber) {
    const Module& m = module();
    Spans span;
    QByteArray out;
    m.signDoc(span(body), span(authInfo), span(chainId), accountNumber, &out, &collect);
    return out;
}

QByteArray broadcastTxRequest(const QByteArray& tx, int mode) {
    const Module& m = module();
    Spans span;
    QByteArray out;
    m.broadcastRequest(span(tx), mode, &out, &collect);
    return out;
}

Decoded broadcastTxResponse(const QByteArray& bytes, TxResponse& out) {
    const Module& m = module();
    Spans span;
    const int decoded =
        m.broadcastResponse(span(bytes), &out, [](void* context, const PloveraTxWireTxResponse* r) {
            auto* o = static_cast<TxResponse*>(context);
            o->height = r->height;
            o->txhash = fromSpan(r->txhash);
            o->codespace = fromSpan(r->codespace);
            o->code = r->code;
            o->data = fromSpan(r->data);
            o->rawLog = fromSpan(r->rawLog);
            o->gasWanted = r->gasWanted;
            o->gasUsed = r->gasUsed;
        });
    if (decoded == PloveraTxWireOk)
        return Decoded::ok;
    return decoded == PloveraTxWireNoTxResponse ? Decoded::noTxResponse : Decoded::notAResponse;
}

} // namespace TxWire
