// Request throughput and latency of the HTTP layer against a local server on 127.0.0.1:
// sequential requests (median and 95th percentile latency) and batches of overlapping requests.
#include "app/core/stores/storage_utils.h"
#include "app/data/net/api_service.h"
#include "app/data/net/dio_client.h"
#include "app/data/net/http_utils.h"
#include "local_http_server.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QCoro::Task<void> sequential(ApiService& api, int count, std::vector<double>* latenciesUs) {
    for (int i = 0; i < count; ++i) {
        QElapsedTimer t;
        t.start();
        co_await api.getHosts();
        latenciesUs->push_back(double(t.nsecsElapsed()) / 1000.0);
    }
}

QCoro::Task<void> overlapping(ApiService& api, int count, int width) {
    for (int done = 0; done < count; done += width) {
        std::vector<QCoro::Task<BaseReponseData<>>> batch;
        for (int i = 0; i < width; ++i)
            batch.push_back(api.getHosts());
        for (auto& t : batch)
            co_await t;
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    LocalHttpServer server;
    if (!server.start())
        return 1;
    server.answer(200,
                  R"({"code":200,"msg":"ok","data":[{"name":"pc","ip":"100.64.0.2","host":"pc.plovera."}]})");
    StorageUtils::saveLocalHttpPort(server.serverPort());
    ApiService api(HttpUtils::getWgBaseUrl());

    const int warmup = 200;
    const int count = 3000;
    std::vector<double> latencies;
    QCoro::waitFor(sequential(api, warmup, &latencies));
    latencies.clear();
    QElapsedTimer total;
    total.start();
    QCoro::waitFor(sequential(api, count, &latencies));
    const double seconds = double(total.nsecsElapsed()) / 1e9;
    std::sort(latencies.begin(), latencies.end());
    std::printf("getHosts sequential: %d requests, %.0f requests/s, median %.1f us, p95 %.1f us\n", count,
                count / seconds, latencies[latencies.size() / 2], latencies[latencies.size() * 95 / 100]);

    for (int width : {4, 16}) {
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(overlapping(api, count, width));
        std::printf("getHosts %2d in flight: %d requests, %.0f requests/s\n", width, count,
                    count / (double(t.nsecsElapsed()) / 1e9));
    }
    return 0;
}
