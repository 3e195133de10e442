// Figures of the local network's center: requests per second and median latency of a signed
// "/chain/update", and the time to serve a network map of 10,000 devices. The center runs on its
// own thread behind its HTTP server with a data folder, as plovera_localnet runs it; the client
// is a keep-alive connection from this thread.
#include "center_server.h"
#include "standin_http.h"

#include "app/core/keys/encoding.h"
#include "app/core/keys/wallet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// One request on a kept-alive connection; answers the body.
QByteArray roundTrip(QTcpSocket& s, const QByteArray& method, const QByteArray& path,
                     const QByteArray& body) {
    s.write(method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
            QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray buf;
    qsizetype headerEnd = -1;
    qsizetype length = 0;
    while (true) {
        if (!s.waitForReadyRead(10000))
            return {};
        buf += s.readAll();
        if (headerEnd < 0 && (headerEnd = buf.indexOf("\r\n\r\n")) >= 0) {
            const qsizetype at = buf.indexOf("Content-Length: ");
            length = buf.mid(at + 16, buf.indexOf("\r\n", at) - at - 16).toLongLong();
        }
        if (headerEnd >= 0 && buf.size() >= headerEnd + 4 + length)
            return buf.mid(headerEnd + 4, length);
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

QString sealedLike(int i, int bytes) {
    return Encoding::toBase64(QByteArray(bytes, char('a' + i % 26)));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QThread thread;
    thread.start();
    QObject context;
    context.moveToThread(&thread);
    std::unique_ptr<CenterServer> center;
    std::unique_ptr<StandinHttpServer> http;
    quint16 port = 0;
    const Wallet user = Wallet::fromPrivateKey(SecureBytes::fromByteArray(QByteArray(32, 0x42)));
    const Wallet big = Wallet::fromPrivateKey(SecureBytes::fromByteArray(QByteArray(32, 0x43)));
    const Wallet device = Wallet::fromPrivateKey(SecureBytes::fromByteArray(QByteArray(32, 0x44)));
    QMetaObject::invokeMethod(
        &context,
        [&] {
            center = std::make_unique<CenterServer>(CenterServer::Settings{dir.filePath("center"), {}, {}});
            QString error;
            center->load(&error);
            CenterServer* c = center.get();
            http = std::make_unique<StandinHttpServer>([c](const StandinRequest& r) { return c->handle(r); });
            http->listen(QHostAddress::LocalHost, 0);
            port = http->port();
            // 10,000 devices with sealed names and addresses of the client's sizes.
            QJsonArray devices;
            for (int i = 0; i < 10000; ++i)
                devices.append(QJsonObject{{"name", sealedLike(i, 40)},
                                           {"ipaddress", sealedLike(i, 41)},
                                           {"platform", "linux"},
                                           {"pubkey", QString::number(i).rightJustified(66, '0')},
                                           {"lifetime", 0},
                                           {"tags", ""},
                                           {"network_name", ""},
                                           {"active", 0},
                                           {"state", 0},
                                           {"exit_node", 0},
                                           {"exit_ip", ""},
                                           {"disabled", false},
                                           {"subnet_routes", QJsonArray()},
                                           {"created", 1767225600 + i}});
            c->putDevices(big.publicKeyHex(), devices);
        },
        Qt::BlockingQueuedConnection);

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.waitForConnected(3000);

    // Signed updates, signed before the clock starts (the client's signing is measured elsewhere).
    const int updates = 2000;
    std::vector<QByteArray> bodies;
    for (int i = 0; i < updates; ++i) {
        const QByteArray message =
            QJsonDocument(
                QJsonObject{{"values", QJsonArray{QJsonArray{"vrek_config_net", sealedLike(i, 60)},
                                                  QJsonArray{"vrek_device_" + QString::number(i % 8),
                                                             sealedLike(i, 120)}}}})
                .toJson(QJsonDocument::Compact);
        bodies.push_back(QJsonDocument(QJsonObject{{"userkey", user.publicKeyHex()},
                                                   {"payload", Encoding::toBase64(message)},
                                                   {"sign", Encoding::toBase64(user.sign(message))}})
                             .toJson(QJsonDocument::Compact));
    }
    std::vector<double> latencies;
    QElapsedTimer total;
    total.start();
    int refused = 0;
    for (const QByteArray& body : bodies) {
        QElapsedTimer one;
        one.start();
        const QByteArray answer = roundTrip(socket, "POST", "/vrek/chain/update", body);
        latencies.push_back(double(one.nsecsElapsed()) / 1000.0);
        refused += answer.contains("\"code\":200") ? 0 : 1;
    }
    const double seconds = double(total.nsecsElapsed()) / 1e9;
    std::printf("signed center update (with its state file): %.0f requests/s, median %.0f us (%d requests, "
                "%d refused)\n",
                updates / seconds, median(latencies), updates, refused);

    const QByteArray mapPath =
        "/vrek/netmap/" + big.publicKeyHex().toLatin1() + '/' + device.publicKeyHex().toLatin1();
    std::vector<double> mapTimes;
    qsizetype size = 0;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer one;
        one.start();
        size = roundTrip(socket, "GET", mapPath, {}).size();
        mapTimes.push_back(double(one.nsecsElapsed()) / 1e6);
    }
    const double first = mapTimes.front();
    mapTimes.erase(mapTimes.begin());
    std::printf(
        "network map of 10,000 devices over HTTP: first request %.1f ms (builds the answer), then median "
        "%.1f ms (%lld bytes)\n",
        first, median(mapTimes), static_cast<long long>(size));

    QMetaObject::invokeMethod(
        &context,
        [&] {
            http.reset();
            center.reset();
        },
        Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    return 0;
}
