/*
 * Implements the bridging page's engine test calls. Each public method builds its request from
 * fixed routes, a fixed DNS setup, the stored device address and key, or a given descriptor. It
 * then hands a lambda to the local run helper, which opens an ApiService on the engine base
 * address, awaits the call and writes the label plus the answer envelope. testWgGetStatus skips
 * the helper so it can print the raw status object. Exceptions are caught and written as error
 * lines, so no method rethrows to its caller.
 */
#include "app/debug/debug_http.h"

#include "app/core/controllers/tunnel_store.h"
#include "app/core/keys/device_keys.h"
#include "app/data/net/api_service.h"
#include "app/data/net/http_utils.h"
#include "app/debug/debug_output.h"

#include <QJsonArray>
#include <QJsonObject>

#include <exception>
#include <functional>

namespace {

// Runs one engine call and writes "<label><envelope>".
using EngineCall = std::function<QCoro::Task<BaseReponseData<>>(ApiService&)>;

// A fresh ApiService is built for each call, so nothing is shared between presses; a
// std::exception from construction or from the awaited call becomes one error line with the same
// label.
QCoro::Task<void> run(QString label, EngineCall call) {
    try {
        ApiService api(HttpUtils::getWgBaseUrl());
        const BaseReponseData<> answer = co_await call(api);
        DebugOutput::print(label + QString::fromUtf8(answer.toJsonText()));
    } catch (const std::exception& e) {
        DebugOutput::error(label + QString::fromUtf8(e.what()));
    }
}

} // namespace

QStringList Http::testRoutes() {
    return {QStringLiteral("22.0.0.0/24"), QStringLiteral("100.100.100.100/32")};
}

// The setup has no default resolvers and routes TestDomain to the resolver at 100.100.100.100. It
// pins that domain to one host address and adds only TestSearchDomain; fromJson turns this JSON
// into the typed request.
WgDnsReq Http::testDnsRequest() {
    const QString domain = QString::fromLatin1(TestDomain);
    const QJsonObject json{
        {QStringLiteral("DefaultResolvers"), QJsonArray()},
        {QStringLiteral("Routes"),
         QJsonObject{
             {domain, QJsonArray{QJsonObject{{QStringLiteral("Addr"), QStringLiteral("100.100.100.100")}}}}}},
        {QStringLiteral("SearchDomains"), QJsonArray{QString::fromLatin1(TestSearchDomain)}},
        {QStringLiteral("Hosts"), QJsonObject{{domain, QJsonArray{QStringLiteral("22.0.0.103")}}}},
        {QStringLiteral("OnlyIPv6"), false}};
    return WgDnsReq::fromJson(json);
}

QCoro::Task<void> Http::testClose() {
    const EngineCall call = [](ApiService& api) { return api.wgClose(); };
    co_await run(QStringLiteral("wgClose: "), call);
}

QCoro::Task<void> Http::testSetRouters() {
    const EngineCall call = [](ApiService& api) { return api.setRouters(testRoutes()); };
    co_await run(QStringLiteral("setRouters: "), call);
}

QCoro::Task<void> Http::testSetDNS() {
    const EngineCall call = [](ApiService& api) { return api.setDNS(testDnsRequest()); };
    co_await run(QStringLiteral("setDNS: "), call);
}

QCoro::Task<void> Http::testWgGetStatus() {
    // The engine's answer as it came, every field of it, indented.
    const QString label = QStringLiteral("wgGetStatus: ");
    try {
        ApiService api(HttpUtils::getWgBaseUrl());
        // callRaw yields the whole JSON object rather than a typed envelope, so fields the
        // envelope type would drop still reach the output.
        const QJsonObject answer = co_await api.callRaw(QStringLiteral("/status"));
        DebugOutput::print(label + DebugOutput::indented(answer));
    } catch (const std::exception& e) {
        DebugOutput::error(label + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> Http::testWgStart() {
    const QString label = QStringLiteral("wgStart: ");
    const std::optional<TeamDevice> own = TunnelStore::getDeviceInfo();
    // Without a stored device record there is no address to start with, so the else branch writes
    // an error and no request is sent.
    if (own) {
        WgStartReq request;
        request.address = own->ipaddress;
        KeyPair keys;
        try {
            keys = co_await DeviceKeys::getDeviceKeyPair();
        } catch (const std::exception&) {
            keys = KeyPair(); // no key pair: the request carries ""
        }
        request.devicePrivateKey = keys.pri;
        // The request carries the device private key: only the answer is written.
        const EngineCall call = [request](ApiService& api) { return api.wgStart(request); };
        co_await run(label, call);
    } else {
        DebugOutput::error(label + QStringLiteral("no device record is stored"));
    }
}

QCoro::Task<void> Http::testWgInit(qint64 fd) {
    WgInitReq request;
    // The descriptor is sent as given, with no check of its value; a value of 0 goes out as 0.
    request.tunfd = fd;
    const EngineCall call = [request](ApiService& api) { return api.wgInit(request); };
    co_await run(QStringLiteral("wgInit: "), call);
}
