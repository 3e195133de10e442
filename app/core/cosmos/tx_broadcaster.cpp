/*
 * Sends signed transactions to the chain's BroadcastTx method through a gRPC client library loaded
 * at run time. grpcLibrary loads and checks the library once per process, and Channel opens one
 * channel handle on first use and keeps it. broadcast encodes the request, makes the blocking call
 * on a worker through runOnWorker, collects the reply through the takeAnswer callback and decodes
 * it into a TxResponse. Each failing step throws CosmosError.
 */
#include "tx_broadcaster.h"

#include "app/base/utils/file_logger.h"
#include "app/base/utils/module_library.h"
#include "app/core/cosmos/worker_call.h"

#include "app/core/txwire/tx_wire.h"

#include <QLibrary>

#include <cstddef>
#include <mutex>
#include <string>

namespace Cosmos {

namespace {

// The interface of the gRPC client library (app/core/cosmos/grpc), which is loaded on the first
// broadcast so that a start without one never loads gRPC.
using InterfaceFn = int (*)();
using OpenFn = void* (*)(const char* target, int tls);
using CloseFn = void (*)(void* channel);
using AnswerFn = void (*)(void* context, int code, const char* message, const char* bytes, std::size_t size);
using CallFn = void (*)(void* channel, const char* method, const char* request, std::size_t requestSize,
                        int deadlineMs, void* context, AnswerFn answer);
// Must equal what plovera_grpc_interface returns, or the library is treated as absent.
constexpr int kInterface = 1;

struct GrpcLibrary {
    OpenFn open = nullptr;
    CloseFn close = nullptr;
    CallFn call = nullptr;
    QString error; // why the library is not there; empty when it is
};

const GrpcLibrary& grpcLibrary() {
    // The static's initialisation runs once even with concurrent first callers, so the library is
    // loaded and checked a single time; a failed load stays failed for the process.
    static const GrpcLibrary library = [] {
        GrpcLibrary l;
        // Never unloaded (a QLibrary's end leaves its library loaded): its channels and threads
        // live as long as the process.
        static QLibrary module;
        if (!ModuleLibrary::load(module, QStringLiteral(PLOVERA_GRPC_MODULE), &l.error)) {
            fLogger().e(QStringLiteral("Broadcast: no gRPC client: ") + l.error);
            return l;
        }
        const auto version = reinterpret_cast<InterfaceFn>(module.resolve("plovera_grpc_interface"));
        l.open = reinterpret_cast<OpenFn>(module.resolve("plovera_grpc_open"));
        l.close = reinterpret_cast<CloseFn>(module.resolve("plovera_grpc_close"));
        l.call = reinterpret_cast<CallFn>(module.resolve("plovera_grpc_call"));
        // Clearing open alone marks the library unusable, since Channel::get tests only open.
        if (!version || version() != kInterface || !l.open || !l.close || !l.call) {
            l.open = nullptr;
            l.error =
                QStringLiteral("%1 is not the gRPC client library of this build").arg(module.fileName());
            fLogger().e(QStringLiteral("Broadcast: no gRPC client: ") + l.error);
        }
        return l;
    }();
    return library;
}

// Holds owned copies, because the callback's message and bytes pointers are valid only while
// plovera_grpc_call runs.
struct CallAnswer {
    int code = 0;
    std::string message;
    std::string bytes;
};

void takeAnswer(void* context, int code, const char* message, const char* bytes, std::size_t size) {
    auto* a = static_cast<CallAnswer*>(context);
    a->code = code;
    a->message = message;
    a->bytes.assign(bytes, size);
}

} // namespace

// The channel is opened on the first broadcast, on the worker that makes it, and kept.
struct GrpcTxBroadcaster::Channel {
    std::string target;
    bool tls = false;
    std::mutex mutex;
    void* handle = nullptr;

    ~Channel() {
        if (handle)
            grpcLibrary().close(handle);
    }

    void* get() {
        // Under the lock, concurrent broadcasts open a single channel: the first opens it and the
        // rest reuse the handle.
        const std::lock_guard<std::mutex> lock(mutex);
        if (!handle) {
            const GrpcLibrary& library = grpcLibrary();
            if (!library.open)
                throw CosmosError(QStringLiteral("broadcast failed: the gRPC client cannot be loaded: ") +
                                  library.error);
            handle = library.open(target.c_str(), tls ? 1 : 0);
            if (!handle)
                throw CosmosError(QStringLiteral("broadcast failed: no gRPC channel to ") +
                                  QString::fromStdString(target));
        }
        return handle;
    }
};

GrpcTxBroadcaster::GrpcTxBroadcaster(ChainEndpoint endpoint, int deadlineMs)
    : m_channel(std::make_shared<Channel>()), m_deadlineMs(deadlineMs) {
    m_channel->target =
        (endpoint.hostWithoutScheme() + QLatin1Char(':') + QString::number(endpoint.port)).toStdString();
    m_channel->tls = endpoint.port == 443;
}

GrpcTxBroadcaster::~GrpcTxBroadcaster() = default;

QCoro::Task<TxResponse> GrpcTxBroadcaster::broadcast(QByteArray txBytes, BroadcastMode mode) {
    // The worker call captures copies of the shared channel and the deadline rather than this, so
    // the channel stays alive until the call ends even if the broadcaster is destroyed first.
    const std::shared_ptr<Channel> channel = m_channel;
    const int deadlineMs = m_deadlineMs;
    std::function<TxResponse()> call = [channel, txBytes, mode, deadlineMs]() {
        const QByteArray request = TxWire::broadcastTxRequest(txBytes, static_cast<int>(mode));
        void* handle = channel->get();
        CallAnswer answer;
        grpcLibrary().call(handle, "/cosmos.tx.v1beta1.Service/BroadcastTx", request.constData(),
                           static_cast<std::size_t>(request.size()), deadlineMs, &answer, &takeAnswer);
        if (answer.code != 0) {
            throw CosmosError(QStringLiteral("broadcast failed: gRPC code %1: %2")
                                  .arg(answer.code)
                                  .arg(QString::fromStdString(answer.message)));
        }
        TxResponse out;
        // Wraps answer's bytes without copying; they stay valid because answer lives until the
        // lambda returns.
        const QByteArray replyBytes =
            QByteArray::fromRawData(answer.bytes.data(), static_cast<qsizetype>(answer.bytes.size()));
        // A non-zero gRPC code has already thrown; here a reply that does not decode, or decodes
        // without a tx_response, is refused too.
        switch (TxWire::broadcastTxResponse(replyBytes, out)) {
        case TxWire::Decoded::notAResponse:
            throw CosmosError(QStringLiteral("broadcast failed: the answer is not a BroadcastTxResponse"));
        case TxWire::Decoded::noTxResponse:
            throw CosmosError(QStringLiteral("broadcast failed: the answer has no tx_response"));
        case TxWire::Decoded::ok:
            break;
        }
        return out;
    };
    QCoro::Task<TxResponse> running = runOnWorker<TxResponse>(std::move(call));
    // Resumes on the awaiting thread; a CosmosError thrown on the worker is rethrown here.
    TxResponse response = co_await std::move(running);
    co_return response;
}

} // namespace Cosmos
