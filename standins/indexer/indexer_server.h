#pragma once

#include "standin_http.h"

#include <QJsonArray>

#include <functional>

// The Qiv indexer stand-in: GET "/dev/qivs/walletaddresses/<address>" answers the bare JSON array of
// the `QivInfo` records the address owns. The records come from a source the local network wires
// to the center's registrations; without one every lookup fails loudly (HTTP 503).
class IndexerServer {
public:
    using QivSource = std::function<QJsonArray(const QString& address)>;
    static constexpr const char* kBasePath = "/dev";

    explicit IndexerServer(QivSource source = {}) : m_source(std::move(source)) {}
    StandinAnswer handle(const StandinRequest& request) const;

private:
    QivSource m_source;
};
