#pragma once

#include <QCoroTask>
#include <QString>

class HttpUtils {
public:
    HttpUtils() = delete;

    // The engine's local API port: the stored one ("STORAGE_KEY_LOCAL_HTTP_PORT") when non-zero,
    // without testing it; else a port the system assigns to a socket bound on 127.0.0.1:0, which
    // is stored and answered. Throws std::runtime_error when no loopback socket can be bound.
    static int getFreePort();
    // "http://localhost:" + getFreePort().
    static QString getWgBaseUrl();
};

// The engine probes of `AppUtils`.
namespace EngineProbe {
// Whether the engine's local API answers GET "/config/hosts" (any answer that is not an error,
// whatever its code). Writes "local port isActive: <flag>" to the debug output. A listener of
// another user on the port is not sent the request and counts as no answer.
QCoro::Task<bool> isPortActive();
// True when network data is read from the center's network map instead of the engine: on iOS and
// macOS the negation of `isPortActive()`, elsewhere false without a probe.
QCoro::Task<bool> isApiSource();
} // namespace EngineProbe
