#pragma once

#include "local_network.h"
#include "standin_fixture.h"

#include <QUrl>

#include <memory>

// The whole local network on free loopback ports, on a thread of its own so that blocking callers
// (the engine library) can reach it from the test's thread.
class RunningNetwork {
public:
    bool start(const QString& dataDir, QString* error) {
        LocalNetwork::Settings s;
        s.dataDir = dataDir;
        s.chainRestPort = s.chainGrpcPort = s.centerPort = s.indexerPort = s.faucetPort = s.relayPort =
            s.dohPort = s.docsPort = s.consolePort = 0;
        bool started = false;
        m_thread.call([&] {
            m_net = std::make_unique<LocalNetwork>(s);
            started = m_net->start(error);
        });
        return started;
    }
    ~RunningNetwork() {
        m_thread.call([&] { m_net.reset(); });
    }

    // "http://127.0.0.1:<port>" of a service, without its path ("center", "indexer", "faucet", "doh",
    // "chain-rest", "chain-grpc").
    QString base(const QString& name) const {
        for (const auto& l : m_net->listening()) {
            if (l.name == name)
                return QStringLiteral("http://127.0.0.1:%1").arg(QUrl(l.url).port());
        }
        return {};
    }
    // Runs `f` on the network's thread.
    void call(const std::function<void(LocalNetwork&)>& f) {
        m_thread.call([&] { f(*m_net); });
    }
    LocalNetwork& network() { return *m_net; }

private:
    StandinFixture::ServiceThread m_thread;
    std::unique_ptr<LocalNetwork> m_net;
};
