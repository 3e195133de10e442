// The longest single step of the user-interface thread while the center's network map of 10,000
// devices is fetched, read and decrypted (`TeamController::getTeamInfo`), from a local center server
// in its own thread, in one run for both:
//  - reference: everything on the user-interface thread, as before (JSON decoded by the HTTP
//    client, records read and fields decrypted one device after the other);
//  - the program's path: decoding, records and decryption on workers.
// A zero-interval timer ticks on the user-interface thread; the longest gap between two ticks is
// the longest step, in wall time and in the thread's own CPU time (which leaves out the time other
// processes of a busy machine take from it). Both results are compared, so the figures are for the same
// answer.
#include "app/base/config/endpoints.h"
#include "app/core/controllers/team_controller.h"
#include "app/core/controllers/team_info_reader.h"
#include "app/data/net/api_vrek.h"
#include "app/data/net/dio_client.h"
#include "app/wiring/tunnel_wiring.h"
#include "network_map_fixture.h"
#include "server_thread.h"
#include "task_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

const QString kMasterKey = Identity::newMasterKey();

// The center's answer decoded on the user-interface thread, as the typed center calls do.
class ReferenceCenter : public CenterApi {
public:
    QCoro::Task<ApiReply> getTeamInfo(QString devicePubkey, QString userkey) override {
        HttpRequest request;
        request.url = QUrl(ApiVrek::defaultBaseUrl() + "/netmap/" + userkey + "/" + devicePubkey);
        const QJsonObject json = co_await DioClient::second().client().sendForObject(std::move(request));
        const auto b = BaseReponseData<QJsonObject>::fromJson(json, readDataObject);
        ApiReply r;
        r.code = int(b.code);
        r.msg = b.msg;
        if (b.data)
            r.data = QJsonValue(*b.data);
        co_return r;
    }
};

class BenchIdentity : public SequentialIdentity {
public:
    explicit BenchIdentity(bool offThread) : m_offThread(offThread) {}
    QCoro::Task<DeviceKeyPair> deviceKeyPair() override { co_return DeviceKeyPair{"01", "02dev"}; }
    QCoro::Task<TeamInfo> openTeamInfo(QJsonObject data, QString masterKey) override {
        if (!m_offThread) {
            TeamInfo info = co_await SequentialIdentity::openTeamInfo(std::move(data), masterKey);
            co_return info;
        }
        TeamInfo info = co_await TeamInfoReader::open(std::move(data), masterKey);
        co_return info;
    }

private:
    bool m_offThread;
};

struct Run {
    double totalMs = 0;
    double longestStepMs = 0;    // wall time between two ticks
    double longestStepCpuMs = 0; // this thread's own CPU time between two ticks (no preemption)
    TeamInfo info;
};

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The answer alone through the center's HTTP client, as plain text: what receiving it costs.
class TransferOnlyCenter : public CenterApi {
public:
    QCoro::Task<ApiReply> getTeamInfo(QString devicePubkey, QString userkey) override {
        HttpRequest request;
        request.url = QUrl(ApiVrek::defaultBaseUrl() + "/netmap/" + userkey + "/" + devicePubkey);
        request.plainText = true;
        const HttpResponse response = co_await DioClient::second().client().send(std::move(request));
        ApiReply r;
        r.code = response.body.size() > 0 ? 500 : 0; // no map: nothing is read
        co_return r;
    }
};

// The longest gap between ticks while `body` runs (nothing but the ticker when it is empty, for the
// machine's own noise: other processes take the CPU from this thread too).
Run fetchOnce(bool idle = false) {
    QTimer ticker;
    ticker.setInterval(0);
    QElapsedTimer sinceTick;
    double longest = 0;
    double longestCpu = 0;
    double cpuAtTick = threadCpuMs();
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, double(sinceTick.nsecsElapsed()) / 1e6);
        const double cpu = threadCpuMs();
        longestCpu = std::max(longestCpu, cpu - cpuAtTick);
        cpuAtTick = cpu;
        sinceTick.restart();
    });
    QElapsedTimer total;
    total.start();
    sinceTick.start();
    ticker.start();
    std::optional<TeamInfo> info;
    if (idle)
        QTest::qWait(150);
    else
        info = TestWait::run(TeamController::getTeamInfo(TeamCredentials{kMasterKey, "03user"}));
    longest = std::max(longest, double(sinceTick.nsecsElapsed()) / 1e6);
    longestCpu = std::max(longestCpu, threadCpuMs() - cpuAtTick);
    ticker.stop();
    return {double(total.nsecsElapsed()) / 1e6, longest, longestCpu, info.value_or(TeamInfo{})};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

Run measure(const char* name, int runs, bool idle = false) {
    std::vector<double> totals;
    std::vector<double> steps;
    std::vector<double> cpuSteps;
    Run last;
    fetchOnce(idle); // warm-up
    for (int i = 0; i < runs; ++i) {
        last = fetchOnce(idle);
        totals.push_back(last.totalMs);
        steps.push_back(last.longestStepMs);
        cpuSteps.push_back(last.longestStepCpuMs);
    }
    std::printf(
        "%-52s longest UI-thread step %7.2f ms wall, %6.2f ms CPU (medians of %d)  whole fetch %6.1f ms\n",
        name, median(steps), median(cpuSteps), runs, median(totals));
    return last;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int devices = 10000;
    const QByteArray body =
        R"({"code":200,"msg":"ok","data":)" +
        QJsonDocument(sealedNetworkMap(devices, kMasterKey)).toJson(QJsonDocument::Compact) + "}";
    ServerThread server;
    const quint16 port = server.start(body);
    if (port == 0)
        return 1;
    Endpoints endpoints;
    endpoints.centerUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
    Endpoints::setCurrent(endpoints);
    std::printf("network map of %d devices, %.1f MB answer\n", devices, double(body.size()) / 1e6);

    installTunnelWiring({});
    const int runs = 9;
    measure("idle UI thread, 150 ms (this machine's noise)", runs, true);
    TunnelDeps::setCenter(std::make_shared<ReferenceCenter>());
    TunnelDeps::setIdentity(std::make_shared<BenchIdentity>(false));
    const Run before = measure("reference: all on the UI thread", runs);
    installTunnelWiring({});
    TunnelDeps::setIdentity(std::make_shared<BenchIdentity>(true));
    const Run after = measure("decoding, records and decryption on workers", runs);
    TunnelDeps::setCenter(std::make_shared<TransferOnlyCenter>());
    measure("  of which receiving the answer (HTTP client, text)", runs);
    if (before.info != after.info || after.info.devices.size() != devices) {
        std::printf("the two paths answered differently\n");
        return 1;
    }
    return 0;
}
