/*
 * Runs the local chain's two front ends over one ChainLedger: an HTTP server that passes each REST
 * GET path to the ledger, and a gRPC server whose TxService hands BroadcastTx bytes to it. start
 * loads the ledger state first, then opens REST, then gRPC; a failure at any step closes what was
 * already opened and answers false. stop shuts gRPC down and waits for its calls before releasing
 * the service object and the HTTP server. The ledger itself lives as long as the ChainStandin, so
 * its state survives a stop and a later start.
 */
#include "chain_standin.h"

#include "standin_busy.h"
#include "standin_http.h"

#include "cosmos/base/abci/v1beta1/abci.pb.h"
#include "cosmos/tx/v1beta1/service.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <QJsonArray>
#include <QJsonObject>

namespace {
// Limit on received gRPC messages, 4 MiB; a larger BroadcastTx request is refused by gRPC before
// it reaches the ledger.
constexpr int MaxGrpcMessageBytes = 4 * 1024 * 1024;
}

// cosmos.tx.v1beta1.Service over the ledger.
class ChainStandin::TxService final : public cosmos::tx::v1beta1::TxService::Service {
public:
    explicit TxService(ChainLedger& ledger) : m_ledger(ledger) {}

    // Runs on a gRPC thread, not the event loop. Empty bytes and a mode the ledger does not accept
    // (nullopt) both answer InvalidArgument; an exception out of broadcast becomes Internal with
    // its text; otherwise the ledger's TxResponse is moved into the reply.
    grpc::Status BroadcastTx(grpc::ServerContext*, const cosmos::tx::v1beta1::BroadcastTxRequest* request,
                             cosmos::tx::v1beta1::BroadcastTxResponse* reply) override {
        const StandinBusy::Scope busy;
        if (request->tx_bytes().empty())
            return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "invalid empty tx");
        std::optional<cosmos::base::abci::v1beta1::TxResponse> response;
        try {
            response = m_ledger.broadcast(request->tx_bytes(), int(request->mode()));
        } catch (const std::exception& e) {
            // The state file could not be written: the node reports an internal failure.
            return grpc::Status(grpc::StatusCode::INTERNAL, e.what());
        }
        if (!response)
            return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "invalid broadcast mode");
        *reply->mutable_tx_response() = std::move(*response);
        return grpc::Status::OK;
    }

private:
    ChainLedger& m_ledger;
};

ChainStandin::ChainStandin(ChainStandinOptions options)
    : m_options(std::move(options)), m_ledger(std::make_unique<ChainLedger>([this] {
          ChainLedger::Options o = m_options.ledger;
          o.dataDir = m_options.dataDir;
          return o;
      }())) {}

ChainStandin::~ChainStandin() {
    stop();
}

bool ChainStandin::start(QString* error) {
    // Stopping first makes a second start a restart rather than a second pair of listeners.
    stop();
    if (!m_ledger->load(error))
        return false;
    ChainLedger* ledger = m_ledger.get();
    // The handler captures the ledger pointer, not this; the ledger outlives m_rest because stop
    // and the destructor release m_rest first.
    m_rest = std::make_unique<StandinHttpServer>([ledger](const StandinRequest& request) {
        // Anything but GET answers in the gateway's error shape: HTTP 405 with code 12 for a path
        // the ledger serves, HTTP 404 with code 5 for any other path.
        if (request.method != "GET") {
            const bool known = ChainLedger::isKnownRestPath(request.path);
            return StandinHttp::json(
                known ? 405 : 404,
                QJsonObject{{QStringLiteral("code"), known ? 12 : 5},
                            {QStringLiteral("message"),
                             known ? QStringLiteral("Method Not Allowed") : QStringLiteral("Not Found")},
                            {QStringLiteral("details"), QJsonArray()}});
        }
        const ChainLedger::RestAnswer answer = ledger->restGet(request.path);
        StandinAnswer out;
        out.status = answer.status;
        out.body = answer.body;
        return out;
    });
    if (!m_rest->listen(m_options.address, m_options.restPort, error)) {
        m_rest.reset();
        return false;
    }
    m_service = std::make_unique<TxService>(*m_ledger);
    grpc::ServerBuilder builder;
    // gRPC writes the bound port into `selected`, which stays 0 when binding fails; with grpcPort
    // 0 it receives the port that was picked.
    int selected = 0;
    const std::string target =
        (m_options.address.toString() + QLatin1Char(':') + QString::number(m_options.grpcPort)).toStdString();
    builder.AddListeningPort(target, grpc::InsecureServerCredentials(), &selected);
    builder.SetMaxReceiveMessageSize(MaxGrpcMessageBytes);
    builder.RegisterService(m_service.get());
    m_grpc = builder.BuildAndStart();
    // stop() here also closes the REST server that is already listening, so a failed start leaves
    // nothing open.
    if (!m_grpc || selected == 0) {
        *error = QStringLiteral("cannot listen for gRPC on %1").arg(QString::fromStdString(target));
        stop();
        return false;
    }
    m_grpcPort = quint16(selected);
    return true;
}

void ChainStandin::stop() {
    // Shutdown and Wait finish the gRPC calls in progress before the TxService they use is
    // destroyed.
    if (m_grpc) {
        m_grpc->Shutdown();
        m_grpc->Wait();
        m_grpc.reset();
    }
    m_service.reset();
    m_grpcPort = 0;
    m_rest.reset();
}

// Asks the HTTP server, so with restPort 0 this reports the port actually picked; 0 while not
// running.
quint16 ChainStandin::restPort() const {
    return m_rest ? m_rest->port() : 0;
}

QString ChainStandin::restUrl() const {
    return QStringLiteral("http://%1:%2").arg(m_options.address.toString()).arg(restPort());
}
