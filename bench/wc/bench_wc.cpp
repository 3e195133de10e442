// Request round trip through the local relay stand-in: a dapp sends a request, the wallet's handler
// passes the approval sheet (approved at once) and signs, and the answer comes back. Our dapp and
// wallet run next to a dapp and a wallet of the official JavaScript SDK, in the same run and
// through the same relay.
#include "memory_secure_store.h"
#include "task_wait.h"

#include "app/base/platform/preferences.h"
#include "app/core/keys/wallet.h"
#include "app/wc/core/wc_sign_client.h"
#include "app/wc/roles/wc_sheet.h"
#include "relay_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

// Our pair runs 200 counted rounds after 10 uncounted warm-up rounds.
constexpr int Rounds = 200;
// The SDK's wallet takes one session request about every second, so its pair runs fewer rounds.
constexpr int SdkRounds = 30;

// Approves every sheet without user input by awaiting the request's approve step and returning its
// result.
class ApproveAtOnce : public WcSheetPresenter {
public:
    QCoro::Task<WcStepResult> show(WcSheetRequest request) override {
        WcStepResult r = co_await request.onApprove();
        co_return r;
    }
};

// Prints the count, median, 90th percentile, mean and rate of the sorted times; an empty list
// prints "no figures" instead.
void report(const char* what, std::vector<double> ms) {
    if (ms.empty()) {
        std::printf("%-34s no figures\n", what);
        return;
    }
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms)
        sum += v;
    // With n=200 the median is ms[100] and p90 is ms[180]; the rate is 1000*n/sum, that is, round
    // trips per second of summed round-trip time.
    std::printf("%-34s n=%zu  median %.2f ms  p90 %.2f ms  mean %.2f ms  (%.0f round trips/s)\n", what,
                ms.size(), ms[ms.size() / 2], ms[ms.size() * 9 / 10], sum / double(ms.size()),
                1000.0 * double(ms.size()) / sum);
}

// Polls `done` every 5 ms while QTest::qWait runs the event loop, up to `ms` milliseconds, then
// checks `done` once more so a condition met at the deadline still counts.
bool waitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QTest::qWait(5);
    return done();
}

// Points a client at the local relay with a fixed project id and metadata made of the name and an
// empty icon list.
WcClientOptions options(const QString& name, const QString& url) {
    WcClientOptions o;
    o.name = name;
    o.relay.relayUrl = url;
    o.relay.projectId = QStringLiteral("bench");
    o.metadata = QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("icons"), QJsonArray{}}};
    return o;
}

std::vector<double> ourPair(const QString& url) {
    // Each client gets its own in-memory preferences and secure store, so the two sides share
    // nothing but the relay.
    MemoryPreferences wp, dp;
    MemorySecureStore ws, ds;
    WcSignClient wallet(options(QStringLiteral("wallet"), url), &wp, &ws);
    WcSignClient dapp(options(QStringLiteral("dapp"), url), &dp, &ds);
    const Wallet key = Wallet::fromWords(
        QStringLiteral("abandon abandon abandon abandon abandon abandon abandon abandon abandon "
                       "abandon abandon about")
            .split(QLatin1Char(' ')));
    // The handler decodes the base64 dataB64 parameter and passes the signing step twice to
    // wcShowData; under ApproveAtOnce it signs at once and answers with the signature as base64 in
    // a JSON object.
    wallet.registerHandler(
        QStringLiteral("cosmos:merovan-dev-1"), QStringLiteral("sign"),
        [&key](QString, QJsonValue params) -> QCoro::Task<QJsonValue> {
            const QByteArray data = QByteArray::fromBase64(
                params.toObject().value(QStringLiteral("dataB64")).toString().toLatin1());
            // Captures the key by reference; the key lives until ourPair returns, after every
            // request has finished.
            WcStep approve = [&key, data]() -> QCoro::Task<WcStepResult> {
                co_return WcStepResult::of(QJsonObject{
                    {QStringLiteral("signature"), QString::fromLatin1(key.sign(data).toBase64())}});
            };
            const WcSheetData sheet{{QStringLiteral("prams"), params}};
            const QString title = QStringLiteral("Sign");
            const WcStepResult r = co_await wcShowData(sheet, title, {}, approve, approve);
            co_return r.value;
        });
    TestWait::run(wallet.start());
    TestWait::run(dapp.start());
    // Approves every session proposal with a cosmos namespace that offers one chain, the wallet's
    // address on it and the sign method.
    QObject::connect(&wallet, &WcSignClient::sessionProposal, &wallet, [&](const WcProposal& p) {
        QJsonObject ns{
            {QStringLiteral("cosmos"),
             QJsonObject{{QStringLiteral("chains"), QJsonArray{QStringLiteral("cosmos:merovan-dev-1")}},
                         {QStringLiteral("accounts"),
                          QJsonArray{QStringLiteral("cosmos:merovan-dev-1:") + key.address()}},
                         {QStringLiteral("methods"), QJsonArray{QStringLiteral("sign")}},
                         {QStringLiteral("events"), QJsonArray{}}}}};
        wallet.approve(p.id, ns);
    });
    // The dapp creates a pairing uri and the wallet pairs with it; the approval completes once the
    // proposal handler above has approved.
    WcConnectResult r = TestWait::run(dapp.connect({}, {}, {QStringLiteral("sign")}));
    TestWait::run(wallet.pair(r.uri));
    // The lambda takes the connect result by value, so the approval task is awaited inside a
    // coroutine that owns it.
    const QJsonObject session = TestWait::run([](WcConnectResult c) -> QCoro::Task<QJsonObject> {
        WcSession s = co_await c.approval;
        co_return s.toJson();
    }(r));
    const QString topic = session.value(QStringLiteral("topic")).toString();
    std::vector<double> times;
    const QJsonObject params{{QStringLiteral("dataB64"), QStringLiteral("YWJj")}};
    // Sends 210 requests and times each one from send to signed answer; the first 10 times are
    // dropped.
    for (int i = 0; i < Rounds + 10; ++i) {
        QElapsedTimer t;
        t.start();
        TestWait::run(
            dapp.request(topic, QStringLiteral("cosmos:merovan-dev-1"), QStringLiteral("sign"), params));
        if (i >= 10) // warm-up rounds are not counted
            times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return times;
}

std::vector<double> sdkPair(const QString& url) {
    // The SDK peers run as node processes from the peers directory; without node or the installed
    // sign client, the empty list makes report print "no figures".
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    const QString dir = QStringLiteral(PLOVERA_WC_PEERS_DIR);
    if (node.isEmpty() ||
        !QFile::exists(dir + QStringLiteral("/node_modules/@walletconnect/sign-client/package.json"))) {
        std::printf("SDK pair: skipped (node or the SDK is missing; scripts/setup.sh installs them)\n");
        return {};
    }
    QTemporaryDir tmp;
    QFile req(tmp.filePath(QStringLiteral("req.json")));
    req.open(QIODevice::WriteOnly);
    // The request file asks the peer dapp to repeat one sign request SdkRounds + 2 times; the two
    // extra rounds are dropped at the end.
    req.write(
        QJsonDocument(QJsonObject{{QStringLiteral("repeat"), SdkRounds + 2},
                                  {QStringLiteral("list"),
                                   QJsonArray{QJsonObject{
                                       {QStringLiteral("method"), QStringLiteral("sign")},
                                       {QStringLiteral("params"),
                                        QJsonObject{{QStringLiteral("dataB64"), QStringLiteral("YWJj")}}}}}}})
            .toJson());
    req.close();
    QFile ans(tmp.filePath(QStringLiteral("ans.json")));
    ans.open(QIODevice::WriteOnly);
    // The canned answer the peer wallet gives to sign requests.
    ans.write(R"({"sign":{"result":{"signature":"c2ln"}}})");
    ans.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The peer timeout is raised to 200 s, the same length as the wait for the times below.
    env.insert(QStringLiteral("PEER_TIMEOUT_MS"), QStringLiteral("200000"));
    QProcess dapp;
    dapp.setProcessEnvironment(env);
    dapp.setWorkingDirectory(dir);
    dapp.start(node, {QStringLiteral("peer.mjs"), QStringLiteral("dapp"), url, QStringLiteral("bench"),
                      QStringLiteral("cosmos:merovan-dev-1"), QStringLiteral("sign"), req.fileName()});
    QByteArray out;
    QString uri;
    // Reads the dapp's stdout up to its first full line, parses that line as JSON and takes its
    // uri; the rest of the output stays in `out`. If no line comes within 30 s, the uri stays
    // empty.
    waitUntil(
        [&] {
            if (!uri.isEmpty())
                return true;
            out += dapp.readAllStandardOutput();
            const int nl = out.indexOf('\n');
            if (nl < 0)
                return false;
            uri = QJsonDocument::fromJson(out.left(nl)).object().value(QStringLiteral("uri")).toString();
            out.remove(0, nl + 1);
            return true;
        },
        30000);
    QProcess wallet;
    wallet.setProcessEnvironment(env);
    wallet.setWorkingDirectory(dir);
    wallet.start(node, {QStringLiteral("peer.mjs"), QStringLiteral("wallet"), url, QStringLiteral("bench"),
                        uri, ans.fileName(), QStringLiteral("tev1bench")});
    std::vector<double> times;
    // Collects the times array from the dapp's "times" event and stops when times arrive, the dapp
    // exits or 200 s pass.
    waitUntil(
        [&] {
            if (!times.empty())
                return true;
            out += dapp.readAllStandardOutput();
            // Each pass scans all buffered output again, since `out` is not trimmed here; a
            // partial last line parses to an empty object and is skipped.
            for (const QByteArray& line : out.split('\n')) {
                const QJsonObject o = QJsonDocument::fromJson(line).object();
                if (o.value(QStringLiteral("event")).toString() == QLatin1String("times"))
                    for (const QJsonValue& v : o.value(QStringLiteral("times")).toArray())
                        times.push_back(v.toDouble());
            }
            return !times.empty() || dapp.state() == QProcess::NotRunning;
        },
        200000);
    // Both peers are killed whether or not figures arrived, and waited for so no process outlives
    // the run.
    dapp.kill();
    wallet.kill();
    dapp.waitForFinished();
    wallet.waitForFinished();
    // The first two rounds warm it up.
    if (times.size() > 2)
        times.erase(times.begin(), times.begin() + 2);
    return times;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Installed before any client exists, so the C++ wallet's sheets are approved without user
    // input.
    WcSheetPresenter::install(std::make_shared<ApproveAtOnce>());
    RelayServer relay;
    // Port 0 lets the system pick a free port, which relay.url() then gives to both pairs.
    if (!relay.listen(QHostAddress::LocalHost, 0)) {
        std::printf("relay: cannot listen\n");
        return 1;
    }
    std::printf("WalletConnect request round trip (dapp request -> approval -> signed answer) via %s\n",
                qPrintable(relay.url()));
    report("ours (dapp + wallet, C++)", ourPair(relay.url()));
    report("official SDK 2.25 (dapp + wallet)", sdkPair(relay.url()));
    return 0;
}
