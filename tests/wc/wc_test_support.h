/*
 * Helpers that build WalletConnect sign clients for tests talking to a relay at a given URL. Each
 * client reads its preferences and secure store from a Stores value, and only raw pointers reach
 * the client, not shared ownership. `options` names the peer, fills a fixed project id and a 100
 * ms first reconnect delay, and builds metadata from the name. `cosmosNamespace` supplies the
 * namespace map used in proposals.
 */
#pragma once

#include "memory_secure_store.h"
#include "task_wait.h"

#include "app/base/platform/preferences.h"
#include "app/wc/core/wc_sign_client.h"
#include "relay_server.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QtTest>

#include <functional>
#include <memory>

namespace WcTest {

// Spins the event loop until `done` holds or `ms` pass; answers whether it held.
inline bool waitUntil(const std::function<bool()>& done, int ms = 10000) {
    return TestWait::until(done, ms);
}

// One client's own stores.
struct Stores {
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>();
};

inline WcClientOptions options(const QString& name, const QString& relayUrl, bool oneCall = true) {
    WcClientOptions o;
    o.name = name;
    o.relay.relayUrl = relayUrl;
    o.relay.projectId = QStringLiteral("0123456789abcdef0123456789abcdef");
    o.relay.reconnectInitialMs = 100;
    o.oneCallMethods = oneCall;
    o.metadata = QJsonObject{{QStringLiteral("name"), name},
                             {QStringLiteral("description"), name + QStringLiteral(" peer")},
                             {QStringLiteral("url"), QStringLiteral("http://127.0.0.1")},
                             {QStringLiteral("icons"), QJsonArray{}}};
    return o;
}

inline std::shared_ptr<WcSignClient> client(const Stores& s, const QString& name, const QString& relayUrl,
                                            bool oneCall = true) {
    // The Stores `s` keeps ownership of both stores, so it should be kept alive while the client
    // is used.
    return std::make_shared<WcSignClient>(options(name, relayUrl, oneCall), s.prefs.get(), s.secure.get());
}

inline QJsonObject cosmosNamespace(const QStringList& methods) {
    // The map has one "cosmos" key with a single chain, the given methods and an empty events
    // list.
    return QJsonObject{
        {QStringLiteral("cosmos"),
         QJsonObject{{QStringLiteral("chains"), QJsonArray{QStringLiteral("cosmos:merovan-dev-1")}},
                     {QStringLiteral("methods"), QJsonArray::fromStringList(methods)},
                     {QStringLiteral("events"), QJsonArray{}}}}};
}

} // namespace WcTest
