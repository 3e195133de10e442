#pragma once

// The local network of stand-ins for the Vrek tests: every server in one process on loopback
// ports the system picks, run on a thread of its own (the engine library calls the center while
// the user-interface thread waits for it), and the client's endpoints pointed at it.

#include "tests/standins/standin_fixture.h"

#include "app/base/config/endpoints.h"
#include "app/core/chain/chain_context.h"
#include "local_network.h"

#include <QDir>
#include <QUrl>

#include <memory>

class LocalnetFixture {
public:
    // Starts the network in `dataDir` (made empty first); false and `error` when it cannot start.
    bool start(const QString& dataDir, QString* error) {
        QDir(dataDir).removeRecursively();
        bool ok = false;
        m_thread.call([&] {
            LocalNetwork::Settings s;
            s.dataDir = dataDir;
            s.chainRestPort = 0;
            s.chainGrpcPort = 0;
            s.centerPort = 0;
            s.indexerPort = 0;
            s.faucetPort = 0;
            s.relayPort = 0;
            s.dohPort = 0;
            s.docsPort = 0;
            s.consolePort = 0;
            m_net = std::make_unique<LocalNetwork>(s);
            ok = m_net->start(error);
        });
        if (!ok)
            return false;
        Endpoints e;
        QString token;
        QList<LocalNetwork::Listening> listening;
        m_thread.call([&] {
            listening = m_net->listening();
            token = m_net->faucetToken();
        });
        for (const LocalNetwork::Listening& l : listening) {
            const QUrl u(l.url);
            const QString hostPart = u.scheme() + QStringLiteral("://") + u.host();
            const QString port = QString::number(u.port());
            if (l.name == QLatin1String("center"))
                e.centerUrl = hostPart + QLatin1Char(':') + port; // the client adds "/vrek"
            else if (l.name == QLatin1String("indexer"))
                e.indexerUrl = l.url; // with its "/dev" path
            else if (l.name == QLatin1String("faucet"))
                e.faucetUrl = l.url;
            else if (l.name == QLatin1String("chain-rest")) {
                e.chainLcdUrl = hostPart;
                e.chainLcdPort = port;
            } else if (l.name == QLatin1String("chain-grpc")) {
                e.chainGrpcUrl = hostPart;
                e.chainGrpcPort = port;
            }
        }
        if (e.chainLcdPort == QLatin1String("-1") || e.chainGrpcPort == QLatin1String("-1")) {
            *error = QStringLiteral("the local network runs no chain");
            return false;
        }
        e.faucetToken = token;
        m_endpoints = e;
        Endpoints::setCurrent(e);
        ChainContext::setCurrent(ChainContext::fromEndpoints());
        return true;
    }

    // Runs `f` on the network's thread with the network (state set-up and inspection).
    void onNetwork(const std::function<void(LocalNetwork&)>& f) {
        m_thread.call([&] { f(*m_net); });
    }

    const Endpoints& endpoints() const { return m_endpoints; }

    ~LocalnetFixture() {
        m_thread.call([&] { m_net.reset(); });
    }

private:
    StandinFixture::ServiceThread m_thread;
    std::unique_ptr<LocalNetwork> m_net;
    Endpoints m_endpoints;
};
