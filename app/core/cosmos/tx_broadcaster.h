#pragma once

#include "app/base/config/app_config.h"
#include "app/core/cosmos/cosmos_types.h"

#include <QByteArray>
#include <QCoroTask>

#include <memory>

namespace Cosmos {

// Sends a signed transaction to the chain's transaction service.
class TxBroadcaster {
public:
    virtual ~TxBroadcaster() = default;
    // Throws CosmosError when the call fails (unreachable node, refused call, bad answer).
    virtual QCoro::Task<TxResponse> broadcast(QByteArray txBytes, BroadcastMode mode) = 0;
};

// cosmos.tx.v1beta1.Service/BroadcastTx over gRPC: TLS exactly when the endpoint's port is 443.
// The blocking call runs on a worker thread; the caller resumes on its own thread.
class GrpcTxBroadcaster : public TxBroadcaster {
public:
    explicit GrpcTxBroadcaster(ChainEndpoint endpoint, int deadlineMs = 60000);
    ~GrpcTxBroadcaster() override;

    QCoro::Task<TxResponse> broadcast(QByteArray txBytes, BroadcastMode mode) override;

private:
    struct Channel;
    std::shared_ptr<Channel> m_channel;
    int m_deadlineMs;
};

} // namespace Cosmos
