#include "local_network.h"

#include "center_directory.h"
#include "docs_site.h"
#include "ledger_hooks.h"

#include "app/core/keys/hashes.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

namespace {

constexpr int kTokenLength = 27;

// A token of 27 letters and digits from the secure random source (rejection sampling keeps every
// character equally likely).
QString newToken() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString token;
    while (token.size() < kTokenLength) {
        // Each round draws 64 bytes, of which about 62 pass on average, so one round almost always
        // fills the token; the outer loop draws again if not.
        for (const char b : Hashes::randomBytes(64)) {
            const auto v = static_cast<unsigned char>(b);
            // 248 is 4 × 62, so keeping bytes below it gives each of the 62 characters exactly
            // four byte values; a byte of 250 is skipped rather than mapped to a character that
            // would then come up more often.
            if (v < 248 && token.size() < kTokenLength)
                token.append(QLatin1Char(alphabet[v % 62]));
        }
    }
    return token;
}

bool isToken(const QString& t) {
    if (t.size() != kTokenLength)
        return false;
    for (const QChar c : t) {
        // Letters and digits below code 128 are exactly the characters newToken produces, so a
        // hand-edited file holding a dash or an accented letter fails.
        if (c.unicode() >= 128 || !c.isLetterOrNumber())
            return false;
    }
    return true;
}

} // namespace

QJsonArray localRelayList() {
    const QJsonObject node{{QStringLiteral("Name"), QStringLiteral("1a")},
                           {QStringLiteral("HostName"), QString::fromLatin1(LocalNetwork::kRelayHost)},
                           {QStringLiteral("RegionID"), 1},
                           {QStringLiteral("IPv4"), QString()}};
    const QJsonObject region{{QStringLiteral("Nodes"), QJsonArray{node}},
                             {QStringLiteral("RegionID"), 1},
                             {QStringLiteral("RegionCode"), QStringLiteral("local")},
                             {QStringLiteral("RegionName"), QStringLiteral("Local")}};
    return QJsonArray{
        QJsonObject{{QStringLiteral("id"), 1},
                    {QStringLiteral("type"), 0},
                    {QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
                    {QStringLiteral("region_name"), QStringLiteral("Local")},
                    {QStringLiteral("data"),
                     QJsonObject{{QStringLiteral("Regions"), QJsonObject{{QStringLiteral("1"), region}}}}},
                    {QStringLiteral("expire_time"), qint64(4102444800)},
                    {QStringLiteral("created"), qint64(1767225600)},
                    {QStringLiteral("is_used"), 1},
                    {QStringLiteral("state"), 1}}};
}

// PLOVERA_LOCALNET_DATA wins when set and non-empty; otherwise the folder sits under the user's
// generic data location.
QString LocalNetwork::defaultDataDir() {
    const QString env = qEnvironmentVariable("PLOVERA_LOCALNET_DATA");
    if (!env.isEmpty())
        return env;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("plovera-localnet"));
}

LocalNetwork::LocalNetwork(Settings settings) : m_settings(std::move(settings)) {}

LocalNetwork::~LocalNetwork() = default;

QString LocalNetwork::clientSettingsPath() const {
    return QDir(m_settings.dataDir).filePath(QStringLiteral("client.ini"));
}

// An existing token file is reused, so the token written into client.ini stays the same across
// restarts; a new one is made only when the file is absent.
bool LocalNetwork::loadOrCreateToken(QString* error) {
    const QString path = QDir(m_settings.dataDir).filePath(QStringLiteral("faucet_token"));
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("%1 cannot be read").arg(path);
            return false;
        }
        // Trimming drops the trailing newline this function writes after the token.
        m_faucetToken = QString::fromLatin1(file.readAll()).trimmed();
        if (isToken(m_faucetToken))
            return true;
        *error = QStringLiteral("%1 does not hold a token of 27 letters and digits").arg(path);
        return false;
    }
    m_faucetToken = newToken();
    // open creates the file empty and it is restricted to the owner before the token is written
    // into it.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(m_faucetToken.toLatin1() + '\n') < 0) {
        *error = QStringLiteral("%1 cannot be written").arg(path);
        return false;
    }
    return true;
}

bool LocalNetwork::writeClientSettings(QString* error) const {
    const QString path = clientSettingsPath();
    // Removing the old file first means keys no longer written, left from an earlier run, do not
    // survive in it.
    QFile::remove(path);
    {
        // The QSettings lives in this block so it is destroyed before the permissions are changed
        // below.
        QSettings ini(path, QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("endpoints"));
        const QString host = QStringLiteral("http://") + m_settings.address.toString();
        ini.setValue(QStringLiteral("chain_lcd_url"), host);
        ini.setValue(QStringLiteral("chain_lcd_port"), QString::number(m_chain->restPort()));
        ini.setValue(QStringLiteral("chain_grpc_url"), host);
        ini.setValue(QStringLiteral("chain_grpc_port"), QString::number(m_chain->grpcPort()));
        ini.setValue(QStringLiteral("center_url"), url(m_centerHttp));
        ini.setValue(QStringLiteral("indexer_url"),
                     url(m_indexerHttp, QString::fromLatin1(IndexerServer::kBasePath)));
        ini.setValue(QStringLiteral("faucet_url"), url(m_faucetHttp));
        ini.setValue(QStringLiteral("faucet_token"), m_faucetToken);
        ini.setValue(
            QStringLiteral("relay_url"),
            QStringLiteral("ws://%1:%2").arg(m_settings.address.toString()).arg(m_relay->serverPort()));
        ini.setValue(QStringLiteral("wc_project_id"), QString::fromLatin1(kProjectId));
        ini.setValue(QStringLiteral("doh_url"), url(m_dohHttp));
        ini.setValue(QStringLiteral("docs_url"), url(m_docsHttp));
        ini.setValue(QStringLiteral("console_url"), url(m_consoleHttp));
        // The diagnosis's internet check connects to the local resolver instead of public ones.
        ini.setValue(QStringLiteral("reachability_hosts"), QUrl(url(m_dohHttp)).authority());
        ini.setValue(QStringLiteral("qiv_registry_contract"), m_chain->ledger().registryContract());
        ini.setValue(QStringLiteral("vrek_data_contract"), m_chain->ledger().vrekDataContract());
        ini.endGroup();
        // status reports write errors only after sync, so the write is forced before it is
        // checked.
        ini.sync();
        if (ini.status() != QSettings::NoError) {
            *error = QStringLiteral("%1 cannot be written").arg(path);
            return false;
        }
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

QString LocalNetwork::url(const std::unique_ptr<StandinHttpServer>& server, const QString& path) const {
    if (!server)
        return {};
    return QStringLiteral("http://%1:%2").arg(m_settings.address.toString()).arg(server->port()) + path;
}

bool LocalNetwork::startServer(std::unique_ptr<StandinHttpServer>& server, StandinHttpServer::Handler handler,
                               quint16 port, const char* name, QString* error) {
    server = std::make_unique<StandinHttpServer>(std::move(handler));
    QString why;
    if (!server->listen(m_settings.address, port, &why)) {
        *error = QLatin1String(name) + QStringLiteral(": ") + why;
        server.reset();
        return false;
    }
    return true;
}

bool LocalNetwork::start(QString* error) {
    if (m_settings.dataDir.isEmpty() || !QDir().mkpath(m_settings.dataDir)) {
        *error = QStringLiteral("the data folder cannot be created");
        return false;
    }
    // Owner read, write and enter only, matching the owner-only token and settings files kept
    // inside.
    QFile::setPermissions(m_settings.dataDir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!loadOrCreateToken(error))
        return false;

    CenterServer::Settings centerSettings;
    centerSettings.dataDir = QDir(m_settings.dataDir).filePath(QStringLiteral("center"));
    centerSettings.derp = localRelayList();
    centerSettings.onlineSeconds = m_settings.onlineSeconds;
    // The center is loaded before the indexer is built, since the indexer's source asks the center
    // for the Qivs an address owns.
    m_center = std::make_unique<CenterServer>(centerSettings);
    if (!m_center->load(error))
        return false;
    // The raw pointers captured by the handler lambdas stay valid only while m_center, m_indexer,
    // m_faucet and m_doh hold their objects.
    CenterServer* center = m_center.get();
    m_indexer =
        std::make_unique<IndexerServer>([center](const QString& a) { return center->qivsOwnedBy(a); });
    FaucetServer::Settings faucetSettings;
    faucetSettings.token = m_faucetToken;
    faucetSettings.cooldownSeconds = m_settings.faucetCooldownSeconds;
    m_faucet = std::make_unique<FaucetServer>(faucetSettings);
    m_doh = std::make_unique<DohServer>(
        QHash<QString, QStringList>{{QString::fromLatin1(kRelayHost), {QStringLiteral("127.0.0.1")}}});

    // The chain (REST and gRPC): the center writes the Qiv registry and the faucet credits the bank
    // through its ledger.
    ChainStandinOptions chainOptions;
    chainOptions.dataDir = QDir(m_settings.dataDir).filePath(QStringLiteral("chain"));
    chainOptions.address = m_settings.address;
    chainOptions.restPort = m_settings.chainRestPort;
    chainOptions.grpcPort = m_settings.chainGrpcPort;
    m_chain = std::make_unique<ChainStandin>(chainOptions);
    if (!m_chain->start(error)) {
        *error = QStringLiteral("chain: ") + *error;
        return false;
    }
    // From here on the center's registry writes and the faucet's credits go to the chain ledger;
    // both hooks hold a reference to it, so they rely on m_chain staying alive.
    m_center->setRegistryWriter(std::make_shared<LedgerRegistry>(m_chain->ledger()));
    m_faucet->setCreditor(std::make_shared<LedgerBank>(m_chain->ledger()));

    // The WalletConnect relay: clients must show the local project id and a valid auth token.
    RelayServer::Options relayOptions;
    relayOptions.projectId = QString::fromLatin1(kProjectId);
    m_relay = std::make_unique<RelayServer>(relayOptions);
    if (!m_relay->listen(m_settings.address, m_settings.relayPort)) {
        *error = QStringLiteral("relay: port %1 cannot be used").arg(m_settings.relayPort);
        return false;
    }

    FaucetServer* faucet = m_faucet.get();
    IndexerServer* indexer = m_indexer.get();
    DohServer* doh = m_doh.get();
    if (!startServer(m_docsHttp, DocsSite::handle, m_settings.docsPort, "docs", error))
        return false;
    // The console's page and the dapp behind it: its address is known once it listens.
    const auto consoleHandler = [this](const StandinRequest& r) {
        // Until m_console is set below, a request here gets HTTP 503 with a "starting" envelope.
        return m_console ? m_console->handle(r) : StandinHttp::answer(503, 503, QStringLiteral("starting"));
    };
    if (!startServer(m_consoleHttp, consoleHandler, m_settings.consolePort, "console", error))
        return false;
    ConsoleServer::Settings consoleSettings;
    // Built from the port the relay reports, the same one written to client.ini as relay_url.
    consoleSettings.relayUrl =
        QStringLiteral("ws://%1:%2").arg(m_settings.address.toString()).arg(m_relay->serverPort());
    consoleSettings.projectId = QString::fromLatin1(kProjectId);
    consoleSettings.siteUrl = url(m_consoleHttp);
    // The console reads network maps and stores services through the center object directly, not
    // over HTTP.
    consoleSettings.directory = std::make_shared<CenterDirectory>(*m_center);
    m_console = std::make_unique<ConsoleServer>(consoleSettings);
    // The && chain stops at the first server that cannot bind, leaving error as startServer set it
    // and client.ini unwritten; servers already bound keep listening.
    return startServer(
               m_centerHttp, [center](const StandinRequest& r) { return center->handle(r); },
               m_settings.centerPort, "center", error) &&
           startServer(
               m_indexerHttp, [indexer](const StandinRequest& r) { return indexer->handle(r); },
               m_settings.indexerPort, "indexer", error) &&
           startServer(
               m_faucetHttp, [faucet](const StandinRequest& r) { return faucet->handle(r); },
               m_settings.faucetPort, "faucet", error) &&
           startServer(
               m_dohHttp, [doh](const StandinRequest& r) { return doh->handle(r); }, m_settings.dohPort,
               "doh", error) &&
           writeClientSettings(error);
}

QList<LocalNetwork::Listening> LocalNetwork::listening() const {
    return {{QStringLiteral("center"), url(m_centerHttp, QStringLiteral("/vrek"))},
            {QStringLiteral("indexer"), url(m_indexerHttp, QString::fromLatin1(IndexerServer::kBasePath))},
            {QStringLiteral("faucet"), url(m_faucetHttp)},
            {QStringLiteral("doh"), url(m_dohHttp)},
            {QStringLiteral("chain-rest"), m_chain ? m_chain->restUrl() : QString()},
            {QStringLiteral("chain-grpc"),
             m_chain
                 ? QStringLiteral("http://%1:%2").arg(m_settings.address.toString()).arg(m_chain->grpcPort())
                 : QString()},
            {QStringLiteral("relay"), m_relay ? m_relay->url() : QString()},
            {QStringLiteral("docs"), url(m_docsHttp)},
            {QStringLiteral("console"), url(m_consoleHttp, QStringLiteral("/login/"))}};
}
