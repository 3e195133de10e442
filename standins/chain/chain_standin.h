#pragma once

#include "chain_ledger.h"

#include <QHostAddress>
#include <QString>

#include <memory>

class StandinHttpServer;
namespace grpc {
class Server;
}

struct ChainStandinOptions {
    QString dataDir; // the ledger's state file lives here ("" keeps it in memory)
    QHostAddress address = QHostAddress::LocalHost;
    quint16 restPort = 1317; // 0 picks a free port
    quint16 grpcPort = 9090; // 0 picks a free port
    ChainLedger::Options ledger;
};

// The local chain: the REST (LCD) paths the client queries, served on the calling thread's event
// loop, and the gRPC transaction service on gRPC's own threads, both over one ChainLedger.
class ChainStandin {
public:
    explicit ChainStandin(ChainStandinOptions options);
    ~ChainStandin();

    // Loads the state and starts both servers; false and `error` when either cannot.
    bool start(QString* error);
    void stop();

    quint16 restPort() const;
    quint16 grpcPort() const { return m_grpcPort; }
    // "http://127.0.0.1:<rest port>"
    QString restUrl() const;
    ChainLedger& ledger() { return *m_ledger; }

private:
    class TxService;
    ChainStandinOptions m_options;
    std::unique_ptr<ChainLedger> m_ledger;
    std::unique_ptr<StandinHttpServer> m_rest;
    std::unique_ptr<TxService> m_service;
    std::unique_ptr<grpc::Server> m_grpc;
    quint16 m_grpcPort = 0;
};
