/*
 * Holds one process-wide ChainContext, built from the configured endpoints and app config on the
 * first current() call. setCurrent replaces it, and current() adds a gRPC broadcaster for its grpc
 * endpoint whenever the stored context has none.
 */
#include "chain_context.h"

#include "app/base/config/endpoints.h"
#include "app/core/cosmos/tx_broadcaster.h"

#include <optional>

namespace {
std::optional<ChainContext>& slot() {
    static std::optional<ChainContext> value;
    return value;
}
} // namespace

ChainContext ChainContext::fromEndpoints() {
    const Endpoints& e = Endpoints::current();
    const AppConfig config;
    ChainContext c;
    c.restBaseUrl = config.baseApiUrl();
    c.grpc = config.networkInfo().grpc;
    c.qivRegistryContract = e.qivRegistryContract;
    c.vrekDataContract = e.vrekDataContract;
    c.indexerUrl = e.indexerUrl;
    c.faucetUrl = e.faucetUrl;
    c.faucetToken = e.faucetToken;
    return c;
}

const ChainContext& ChainContext::current() {
    auto& s = slot();
    if (!s)
        s = fromEndpoints();
    if (!s->broadcaster)
        s->broadcaster = std::make_shared<Cosmos::GrpcTxBroadcaster>(s->grpc);
    return *s;
}

void ChainContext::setCurrent(const ChainContext& context) {
    // The same optional is assigned, so references returned by earlier current() calls now see the
    // new values.
    slot() = context;
}
