// Figures of the engine bridge: the standard codec's encode/decode throughput and the engine API's
// getHosts requests per second and latency against the stand-in engine. Bounded in count and time;
// all traffic stays on 127.0.0.1.
#include "app/base/platform/platform.h"
#include "app/base/platform/preferences.h"
#include "app/data/net/api_service.h"
#include "korvex/bridge/engine_library.h"
#include "korvex/bridge/standard_message_codec.h"
#include "korvex/bridge/standard_method_codec.h"
#include "korvex/codec/wire_format.h"
#include "tests/support/task_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Builds the engine start map that serves as the small codec sample; main reuses it as the engine
// configuration after overwriting "port" and "device_privkey". The filler strings only give each
// field a fixed length of 66, 64 or 44 characters.
QVariantMap engineInfoMap() {
    return QVariantMap{{"port", 41000},
                       {"userkey", QString(66, QLatin1Char('a'))},
                       {"device_privkey", QString(64, QLatin1Char('b'))},
                       {"auth_key", QStringLiteral("2b6e3f0a-7c1d-4e8f-9a2b-3c4d5e6f7a8b")},
                       {"base_url", QStringLiteral("http://127.0.0.1:8081")},
                       {"net_mode", QStringLiteral("devnet")},
                       {"qiv", QString()},
                       {"resolver_address", QString()},
                       {"master_key", QString(44, QLatin1Char('c'))},
                       {"deny", QVariantList()},
                       {"log_file", QVariant()}};
}

// Builds n device maps of identical shape, so the message size grows linearly with n.
QVariantList deviceList(int n) {
    QVariantList list;
    for (int i = 0; i < n; ++i) {
        list.append(QVariantMap{{"name", QStringLiteral("device-%1").arg(i)},
                                {"ipaddress", QStringLiteral("100.64.%1.%2/32").arg(i / 250).arg(i % 250)},
                                {"platform", QStringLiteral("linux")},
                                {"pubkey", QString(66, QLatin1Char('d'))},
                                {"lifetime", 0},
                                {"active", 1},
                                {"subnet_routes", QVariantList{QStringLiteral("192.168.1.0/24")}},
                                {"created", qlonglong(1700000000000LL)}});
    }
    return list;
}

// Prints encode and decode throughput of one method call wrapping value.
void codecFigures(const char* label, const QVariant& value, int iterations) {
    // Encoded once up front so that the decode loop always decodes the same bytes, and so that its
    // size can be reported.
    const QByteArray sample = StandardMethodCodec::encodeMethodCall({QStringLiteral("newEngine"), value});
    QElapsedTimer t;
    t.start();
    // Summing the encoded sizes keeps each encode result in use; it also gives the encode MB/s,
    // while decode MB/s uses sample.size() times iterations.
    qsizetype bytes = 0;
    for (int i = 0; i < iterations; ++i)
        bytes += StandardMethodCodec::encodeMethodCall({QStringLiteral("newEngine"), value}).size();
    const double encodeS = t.nsecsElapsed() / 1e9;
    t.restart();
    qsizetype checksum = 0;
    for (int i = 0; i < iterations; ++i)
        checksum += StandardMethodCodec::decodeMethodCall(sample).method.size();
    const double decodeS = t.nsecsElapsed() / 1e9;
    // The checksum is printed mod 10 only so that the decode results are consumed.
    std::printf(
        "codec %-22s message %7lld B  encode %9.0f msg/s %8.1f MB/s  decode %9.0f msg/s %8.1f MB/s (%lld)\n",
        label, static_cast<long long>(sample.size()), iterations / encodeS, bytes / encodeS / 1e6,
        iterations / decodeS, double(sample.size()) * iterations / decodeS / 1e6,
        static_cast<long long>(checksum % 10));
}

// Typed lists against the same bytes copied element by element (how they were copied before) and
// against a uint8 list of the same size (the copy floor).
template <typename T> void typedListFigures(const char* label, const QList<T>& list, int iterations) {
    // Encoded once here for the decode loops; the encode loops build their own messages.
    const QByteArray message = StandardMessageCodec::encode(QVariant::fromValue(list));
    // Rates are counted on the raw element bytes rather than the message size, for example 1 << 17
    // doubles times 8 bytes is 1 MiB.
    const qsizetype payload = list.size() * static_cast<qsizetype>(sizeof(T));
    // Runs step iterations times and returns the payload MB/s together with the sum of the step
    // results, which is folded into the printed check value.
    auto rate = [&](auto&& step) {
        QElapsedTimer t;
        t.start();
        qsizetype check = 0;
        for (int i = 0; i < iterations; ++i)
            check += step();
        return std::pair(double(payload) * iterations / (t.nsecsElapsed() / 1e9) / 1e6, check);
    };
    const auto [blockEncode, c1] =
        rate([&] { return StandardMessageCodec::encode(QVariant::fromValue(list)).size(); });
    const auto [blockDecode, c2] =
        rate([&] { return StandardMessageCodec::decode(message).template value<QList<T>>().size(); });
    // Copies each element on its own with memcpy, the per-element encode baseline.
    const auto [elementEncode, c3] = rate([&] {
        QByteArray out;
        for (const T& v : list) {
            char buf[sizeof(T)];
            std::memcpy(buf, &v, sizeof(T));
            out.append(buf, sizeof(T));
        }
        return out.size();
    });
    const auto [elementDecode, c4] = rate([&] {
        // Reads list.size() scalars of T one at a time from the encoded message, the per-element
        // decode baseline.
        korvex::codec::Reader in(message.constData(), static_cast<std::size_t>(message.size()), 8);
        QList<T> out;
        out.reserve(list.size());
        for (qsizetype i = 0; i < list.size(); ++i)
            out.append(in.scalar<T>("element"));
        return out.size();
    });
    // A uint8 list of exactly payload bytes, so its rate is the floor for moving that many bytes
    // through the codec.
    const QByteArray bytes(payload, '\x5a');
    const QByteArray bytesMessage = StandardMessageCodec::encode(bytes);
    const auto [bytesEncode, c5] = rate([&] { return StandardMessageCodec::encode(bytes).size(); });
    const auto [bytesDecode, c6] =
        rate([&] { return StandardMessageCodec::decode(bytesMessage).toByteArray().size(); });
    std::printf("typed list %-18s encode %8.0f MB/s (element by element %7.0f, uint8 list %8.0f)  "
                "decode %8.0f MB/s (element by element %7.0f, uint8 list %8.0f) (%lld)\n",
                label, blockEncode, elementEncode, bytesEncode, blockDecode, elementDecode, bytesDecode,
                static_cast<long long>((c1 + c2 + c3 + c4 + c5 + c6) % 10));
}

// Listening on port 0 lets the system choose a free loopback port. The port is released when s is
// destroyed on return, so the engine can bind it next.
int freePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Takes ms by value so that sorting leaves the caller's vector untouched.
void latencyFigures(const char* label, std::vector<double> ms, double totalS) {
    std::sort(ms.begin(), ms.end());
    auto pct = [&](double p) {
        // The percentile index is p times the count, capped at the last element; with 3000
        // samples, p99 reads index 2970. An empty list reports 0.
        return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, size_t(p * ms.size()))];
    };
    std::printf("getHosts %-28s %6zu requests  %8.0f req/s  median %.3f ms  p90 %.3f ms  p99 %.3f ms\n",
                label, ms.size(), ms.size() / totalS, pct(0.5), pct(0.9), pct(0.99));
}

QCoro::Task<void> apiServiceSequential(ApiService& api, int count, std::vector<double>& ms, double& totalS) {
    QElapsedTimer total;
    total.start();
    // Stops at count requests or once 20 seconds have elapsed, whichever comes first, so ms can
    // hold fewer than count samples.
    for (int i = 0; i < count && total.elapsed() < 20000; ++i) {
        QElapsedTimer t;
        t.start();
        const auto r = co_await api.getHosts();
        // Any non-200 answer aborts the run, so no failed request is ever timed.
        if (r.code != 200)
            throw std::runtime_error("getHosts failed");
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    // Written only after the loop ends, so the value includes the time of every request made.
    totalS = total.nsecsElapsed() / 1e9;
}

// `parallel` requests in flight on raw QNetworkAccessManager, `count` in all.
void rawParallel(int port, const QString& key, int count, int parallel) {
    QNetworkAccessManager nam;
    QEventLoop loop;
    int started = 0;
    int finished = 0;
    std::vector<double> ms;
    QElapsedTimer total;
    total.start();
    // Each finished reply calls startOne again, so `parallel` requests stay in flight until count
    // are started or 20 seconds pass. The loop quits only when no more can start and every started
    // request has finished.
    std::function<void()> startOne = [&] {
        if (started >= count || total.elapsed() > 20000) {
            if (finished == started)
                loop.quit();
            return;
        }
        ++started;
        QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1/config/hosts").arg(port)));
        req.setRawHeader("Authorization", key.toUtf8());
        // One heap timer per request, because several requests overlap; the finished handler
        // deletes it.
        auto* t = new QElapsedTimer;
        t->start();
        QNetworkReply* reply = nam.get(req);
        QObject::connect(reply, &QNetworkReply::finished, [&, reply, t] {
            ms.push_back(t->nsecsElapsed() / 1e6);
            delete t;
            // deleteLater is used because the reply is still emitting finished inside this
            // handler.
            reply->deleteLater();
            ++finished;
            startOne();
        });
    };
    for (int i = 0; i < parallel; ++i)
        startOne();
    loop.exec();
    latencyFigures(qPrintable(QStringLiteral("raw QNAM, %1 in flight").arg(parallel)), ms,
                   total.nsecsElapsed() / 1e9);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // In-memory preferences are set before any ApiService is built, so the run does not touch
    // stored settings.
    Platform::setPreferences(std::make_shared<MemoryPreferences>());

    codecFigures("EngineInfo map", engineInfoMap(), 100000);
    codecFigures("100 device maps", deviceList(100), 2000);
    codecFigures("1 MiB uint8 list", QByteArray(1 << 20, '\x5a'), 500);
    codecFigures("100k float64 list", QVariant::fromValue(QList<double>(100000, 1.5)), 500);
    typedListFigures("1 MiB float64", QList<double>(1 << 17, 1.5), 300);
    typedListFigures("1 MiB int32", QList<qint32>(1 << 18, -7), 300);
    typedListFigures("1 MiB float32", QList<float>(1 << 18, 0.25f), 300);

    // The temporary directory, and with it map.json, lasts until main returns, so the file stays
    // in place while the engine runs.
    QTemporaryDir dir;
    QJsonArray hosts;
    for (int i = 0; i < 50; ++i)
        hosts.append(QJsonObject{{"name", QStringLiteral("host%1").arg(i)},
                                 {"ip", QStringLiteral("100.64.0.%1").arg(i + 2)},
                                 {"host", QStringLiteral("host%1.home").arg(i)}});
    QFile map(dir.filePath("map.json"));
    if (!map.open(QIODevice::WriteOnly))
        return 1;
    map.write(QJsonDocument(QJsonObject{{"userkey", "02user"}, {"hosts", hosts}}).toJson());
    map.close();
    // Exports the map path through PLOVERA_ENGINE_NETWORK_MAP before the engine is started.
    qputenv("PLOVERA_ENGINE_NETWORK_MAP", dir.filePath("map.json").toUtf8());

    LoadedEngineLibrary library(QStringLiteral(BREVOX_PATH));
    QVariantMap info = engineInfoMap();
    // The fixed port 41000 from engineInfoMap is replaced by a free one, so this run does not
    // collide with another listener.
    const int port = freePort();
    info.insert("port", port);
    info.insert("device_privkey", QString(64, QLatin1Char('1')));
    const QString key = info.value("auth_key").toString();
    // runEngine gets the configuration as JSON text; an empty result means the engine started, and
    // anything else is printed as the error.
    const QString started =
        library.runEngine(QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(info)).toJson()));
    if (!started.isEmpty()) {
        std::printf("engine did not start: %s\n", qPrintable(started));
        return 1;
    }

    ApiService api(QStringLiteral("http://localhost:%1").arg(port), nullptr, key);
    std::vector<double> ms;
    double totalS = 0;
    // The 200 warm-up samples are discarded by ms.clear(), and the next run overwrites totalS.
    TestWait::run(apiServiceSequential(api, 200, ms, totalS)); // warm-up
    ms.clear();
    TestWait::run(apiServiceSequential(api, 3000, ms, totalS));
    latencyFigures("ApiService, sequential", ms, totalS);
    // The same request on raw QNetworkAccessManager, first with one request in flight and then
    // with six.
    rawParallel(port, key, 3000, 1);
    rawParallel(port, key, 6000, 6);
    return 0;
}
