#include "tx_broadcaster.h"

#include "app/core/cosmos/worker_call.h"

#include "cosmos/tx/v1beta1/service.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <chrono>

namespace Cosmos {

struct GrpcTxBroadcaster::Channel {
    std::shared_ptr<grpc::Channel> channel;
    std::unique_ptr<cosmos::tx::v1beta1::TxService::Stub> stub;
};

GrpcTxBroadcaster::GrpcTxBroadcaster(ChainEndpoint endpoint, int deadlineMs)
    : m_channel(std::make_shared<Channel>()), m_deadlineMs(deadlineMs) {
    const std::string target =
        (endpoint.hostWithoutScheme() + QLatin1Char(':') + QString::number(endpoint.port)).toStdString();
    const auto credentials = endpoint.port == 443 ? grpc::SslCredentials(grpc::SslCredentialsOptions())
                                                  : grpc::InsecureChannelCredentials();
    m_channel->channel = grpc::CreateChannel(target, credentials);
    m_channel->stub = cosmos::tx::v1beta1::TxService::NewStub(m_channel->channel);
}

GrpcTxBroadcaster::~GrpcTxBroadcaster() = default;

QCoro::Task<TxResponse> GrpcTxBroadcaster::broadcast(QByteArray txBytes, BroadcastMode mode) {
    const std::shared_ptr<Channel> channel = m_channel;
    const int deadlineMs = m_deadlineMs;
    std::function<TxResponse()> call = [channel, txBytes, mode, deadlineMs]() {
        cosmos::tx::v1beta1::BroadcastTxRequest request;
        request.set_tx_bytes(std::string(txBytes.constData(), static_cast<std::size_t>(txBytes.size())));
        request.set_mode(static_cast<cosmos::tx::v1beta1::BroadcastMode>(static_cast<int>(mode)));
        cosmos::tx::v1beta1::BroadcastTxResponse reply;
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::milliseconds(deadlineMs));
        const grpc::Status status = channel->stub->BroadcastTx(&context, request, &reply);
        if (!status.ok()) {
            throw CosmosError(QStringLiteral("broadcast failed: gRPC code %1: %2")
                                  .arg(static_cast<int>(status.error_code()))
                                  .arg(QString::fromStdString(status.error_message())));
        }
        if (!reply.has_tx_response())
            throw CosmosError(QStringLiteral("broadcast failed: the answer has no tx_response"));
        const auto& r = reply.tx_response();
        TxResponse out;
        out.height = r.height();
        out.txhash = QString::fromStdString(r.txhash());
        out.codespace = QString::fromStdString(r.codespace());
        out.code = r.code();
        out.data = QString::fromStdString(r.data());
        out.rawLog = QString::fromStdString(r.raw_log());
        out.gasWanted = r.gas_wanted();
        out.gasUsed = r.gas_used();
        return out;
    };
    QCoro::Task<TxResponse> running = runOnWorker<TxResponse>(std::move(call));
    TxResponse response = co_await std::move(running);
    co_return response;
}

} // namespace Cosmos
