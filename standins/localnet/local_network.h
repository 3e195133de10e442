#pragma once

#include "center_server.h"
#include "chain_standin.h"
#include "console_server.h"
#include "doh_server.h"
#include "faucet_server.h"
#include "indexer_server.h"
#include "relay_server.h"
#include "standin_http.h"

#include <QHostAddress>
#include <QList>
#include <QString>

#include <memory>

// Every stand-in of the local network in one process, on loopback, with its state in one data
// folder: the center, the Qiv indexer, the faucet, the DNS-over-HTTPS resolver for the relay host
// names, the chain (REST and gRPC), the WalletConnect relay, the documentation site and the
// management console (whose dapp pairs through the relay and writes services into the center).
class LocalNetwork {
public:
    struct Settings {
        QString dataDir;
        QHostAddress address = QHostAddress::LocalHost;
        quint16 chainRestPort = 1317;
        quint16 chainGrpcPort = 9090;
        quint16 centerPort = 8081;
        quint16 indexerPort = 8082;
        quint16 faucetPort = 8083;
        quint16 relayPort = 8084;
        quint16 dohPort = 8085;
        quint16 docsPort = 8086;
        quint16 consolePort = 8087;
        // The faucet credits an address once in this time.
        qint64 faucetCooldownSeconds = 600;
        // A device's report of its tunnel up keeps it online this long (its engine renews it well
        // within).
        int onlineSeconds = 90;
    };
    struct Listening {
        QString name;
        QString url; // "" when the service is not started
    };

    // The default data folder: $PLOVERA_LOCALNET_DATA, else "plovera-localnet" in the user's data folder.
    static QString defaultDataDir();
    // The relay host name the local network hands out; the DNS-over-HTTPS stand-in resolves it.
    static constexpr const char* kRelayHost = "derp1.plovera.test";
    // The WalletConnect project id the local relay accepts (the client's default).
    static constexpr const char* kProjectId = "plovera-local";

    explicit LocalNetwork(Settings settings);
    ~LocalNetwork();

    // Loads the saved state and starts every server; false and `error` on the first failure.
    bool start(QString* error);
    QList<Listening> listening() const;
    QString faucetToken() const { return m_faucetToken; }
    // The client's settings file for this network (every address and the faucet token).
    QString clientSettingsPath() const;

    CenterServer& center() { return *m_center; }
    FaucetServer& faucetServer() { return *m_faucet; }
    ChainStandin& chain() { return *m_chain; }

private:
    bool startServer(std::unique_ptr<StandinHttpServer>& server, StandinHttpServer::Handler handler,
                     quint16 port, const char* name, QString* error);
    bool loadOrCreateToken(QString* error);
    bool writeClientSettings(QString* error) const;
    QString url(const std::unique_ptr<StandinHttpServer>& server, const QString& path = {}) const;

    Settings m_settings;
    QString m_faucetToken;
    std::unique_ptr<ChainStandin> m_chain;
    std::unique_ptr<CenterServer> m_center;
    std::unique_ptr<IndexerServer> m_indexer;
    std::unique_ptr<FaucetServer> m_faucet;
    std::unique_ptr<DohServer> m_doh;
    std::unique_ptr<StandinHttpServer> m_centerHttp;
    std::unique_ptr<StandinHttpServer> m_indexerHttp;
    std::unique_ptr<StandinHttpServer> m_faucetHttp;
    std::unique_ptr<StandinHttpServer> m_dohHttp;
    std::unique_ptr<StandinHttpServer> m_docsHttp;
    std::unique_ptr<StandinHttpServer> m_consoleHttp;
    std::unique_ptr<ConsoleServer> m_console;
    std::unique_ptr<RelayServer> m_relay;
};

// The relay entries every network map of the local network carries (one region, one node whose
// host name resolves through the local DNS-over-HTTPS stand-in).
QJsonArray localRelayList();
