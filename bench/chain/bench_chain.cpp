// Chain client figures: cwTxSign's sign-plus-encode per second (offline, and the whole operation
// with the account and chain-id queries against the chain stand-in), and broadcast transactions per
// second with their median latency against the stand-in's gRPC service (block mode, sequential).
#include "app/core/chain/chain_context.h"
#include "app/core/chain/contract_messages.h"
#include "app/core/chain/cw_access.h"
#include "app/core/cosmos/tx_broadcaster.h"
#include "app/core/cosmos/tx_encoding.h"
#include "chain_standin.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A fixed word list gives the same wallet on every run, so address, ledger credit and registered
// name repeat.
const char* const Words =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

// Each message has one key whose value carries `i`, so successive messages and their signatures
// differ.
OrderedJson setMessage(const QString& nodeHex, int i) {
    OrderedJson values = OrderedJson::object();
    values.insert("vrek_config_net", QStringLiteral("value-%1").arg(i));
    return ContractMessages::setTextDatas(nodeHex, values);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // For an even count the upper middle is taken, e.g. [1, 2, 3, 4] gives 3. An empty sample
    // gives 0.
    return v.empty() ? 0 : v[v.size() / 2];
}

QCoro::Task<void> run(ChainStandin& chain, WalletPtr wallet, const QString& node) {
    // Offline: body, auth info, sign doc, signature and TxRaw.
    {
        const int n = 5000;
        // The message is encoded once outside the loop, so only body, auth info, signing and the
        // raw transaction are timed.
        const QByteArray msg = setMessage(node, 0).toCompact();
        const QString contract = chain.ledger().vrekDataContract();
        QElapsedTimer t;
        t.start();
        qsizetype bytes = 0;
        for (int i = 0; i < n; ++i) {
            const QByteArray body = Cosmos::encodeExecuteContractBody(wallet->address(), contract, msg);
            const QByteArray auth =
                Cosmos::encodeAuthInfo(wallet->publicKey(), std::uint64_t(i), defaultFee());
            // Raw transaction sizes are summed, and the line printed below reports their integer
            // average over `n`.
            bytes += Cosmos::signDirect(body, auth, chain.ledger().chainId(), 0, *wallet).txRawBytes().size();
        }
        std::printf("sign+encode (offline): %d tx in %.1f ms = %.0f tx/s (TxRaw %lld bytes)\n", n,
                    double(t.nsecsElapsed()) / 1e6, n / (double(t.nsecsElapsed()) / 1e9),
                    (long long)(bytes / n));
    }
    // cwTxSign: the two REST queries of the chain stand-in, then sign and encode.
    {
        const int n = 500;
        std::vector<double> us;
        QElapsedTimer total;
        total.start();
        for (int i = 0; i < n; ++i) {
            QElapsedTimer t;
            t.start();
            QCoro::Task<Cosmos::SignedTx> signing =
                cwTxSign(chain.ledger().vrekDataContract(), defaultFee(), setMessage(node, i), wallet);
            const Cosmos::SignedTx tx = co_await std::move(signing);
            us.push_back(double(t.nsecsElapsed()) / 1000.0);
        }
        std::printf("cwTxSign against the stand-in: %d in %.1f ms = %.0f /s, median %.0f us\n", n,
                    double(total.nsecsElapsed()) / 1e6, n / (double(total.nsecsElapsed()) / 1e9), median(us));
    }
    // Broadcast (block mode) of pre-signed transactions with consecutive sequences.
    {
        const int n = 1000;
        std::vector<Cosmos::SignedTx> txs;
        // Transactions are signed up front with sequences start through start+n-1. Sent one at a
        // time in this order, each carries the next sequence of the account.
        const std::uint64_t start = chain.ledger().sequenceOf(wallet->address());
        for (int i = 0; i < n; ++i) {
            const QByteArray body = Cosmos::encodeExecuteContractBody(
                wallet->address(), chain.ledger().vrekDataContract(), setMessage(node, i).toCompact());
            const QByteArray auth =
                Cosmos::encodeAuthInfo(wallet->publicKey(), start + std::uint64_t(i), defaultFee());
            txs.push_back(Cosmos::signDirect(body, auth, chain.ledger().chainId(), 0, *wallet));
        }
        Cosmos::GrpcTxBroadcaster broadcaster({QStringLiteral("127.0.0.1"), chain.grpcPort(), false});
        std::vector<double> us;
        int failed = 0;
        QElapsedTimer total;
        total.start();
        for (const Cosmos::SignedTx& tx : txs) {
            QElapsedTimer t;
            t.start();
            QCoro::Task<Cosmos::TxResponse> sending =
                broadcaster.broadcast(tx.txRawBytes(), Cosmos::BroadcastMode::block);
            const Cosmos::TxResponse r = co_await std::move(sending);
            // A non-zero result code is counted as a failure and the run goes on, so every
            // transaction still adds a latency sample.
            failed += r.code != 0;
            us.push_back(double(t.nsecsElapsed()) / 1000.0);
        }
        std::printf("broadcast (block, gRPC, state written per tx): %d in %.1f ms = %.0f req/s, median %.0f "
                    "us, %d failed\n",
                    n, double(total.nsecsElapsed()) / 1e6, n / (double(total.nsecsElapsed()) / 1e9),
                    median(us), failed);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    ChainStandinOptions options;
    options.dataDir = dir.path();
    // The actual ports are not fixed here; they are read back after start through `restUrl()` and
    // `grpcPort()`.
    options.restPort = 0;
    options.grpcPort = 0;
    ChainStandin chain(options);
    QString error;
    if (!chain.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const WalletPtr wallet =
        std::make_shared<const Wallet>(Wallet::fromWords(QString::fromLatin1(Words).split(QLatin1Char(' '))));
    // The wallet is credited before any transaction, so the signed transactions have an account
    // holding funds.
    chain.ledger().credit(wallet->address(), QStringLiteral("umrv"), 1000000000);
    const QString node =
        chain.ledger().registerName(QStringLiteral("vrekdata") + wallet->address(), wallet->address());
    ChainContext context;
    context.restBaseUrl = chain.restUrl();
    context.grpc = {QStringLiteral("127.0.0.1"), chain.grpcPort(), false};
    context.qivRegistryContract = chain.ledger().registryContract();
    context.vrekDataContract = chain.ledger().vrekDataContract();
    ChainContext::setCurrent(context);
    int rc = 0;
    // Any exception from the run sets exit code 1. The event loop is quit in both cases, so `exec`
    // returns.
    auto task = [&]() -> QCoro::Task<void> {
        try {
            QCoro::Task<void> running = run(chain, wallet, node);
            co_await std::move(running);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "failed: %s\n", e.what());
            rc = 1;
        }
        app.quit();
    };
    // The run is started from a zero-delay timer, so it begins once `exec` has the event loop
    // running.
    QTimer::singleShot(0, &app, [&] { task(); });
    app.exec();
    return rc;
}
