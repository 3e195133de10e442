#pragma once

#include "app/base/config/app_config.h"

#include <QString>

#include <memory>

namespace Cosmos {
class TxBroadcaster;
}

// The chain settings the chain operations read: REST base URL, gRPC endpoint, the two contract
// addresses, the indexer, the faucet and its token. Built from `Endpoints::current()` on first use;
// start-up and tests may replace them.
struct ChainContext {
    QString restBaseUrl;
    ChainEndpoint grpc;
    QString qivRegistryContract;
    QString vrekDataContract;
    QString indexerUrl; // with its "/dev" path
    QString faucetUrl;
    QString faucetToken;

    // The transaction service; none: gRPC to `grpc` (made once per context).
    std::shared_ptr<Cosmos::TxBroadcaster> broadcaster;

    static ChainContext fromEndpoints();
    static const ChainContext& current();
    static void setCurrent(const ChainContext& context);
};
