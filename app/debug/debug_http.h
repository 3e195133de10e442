#pragma once

#include "app/data/net/engine_requests.h"

#include <QCoroTask>
#include <QStringList>

// The developer bridging page's calls of the local engine API. Each call takes the engine's base
// address from `HttpUtils::getWgBaseUrl`, sends one request and writes the answer envelope after
// its label to the debug output; a failure goes to the debug error output and changes nothing else.
class Http {
public:
    Http() = delete;

    // The built-in test values.
    static QStringList testRoutes();
    static WgDnsReq testDnsRequest();
    static inline const char* const TestDomain = "devtest.plovera.internal.";
    static inline const char* const TestSearchDomain = "plovera.internal";

    static QCoro::Task<void> testClose();
    static QCoro::Task<void> testSetRouters();
    static QCoro::Task<void> testSetDNS();
    static QCoro::Task<void> testWgGetStatus();
    // Needs this device's stored record (its address); without one it fails before the request.
    static QCoro::Task<void> testWgStart();
    static QCoro::Task<void> testWgInit(qint64 fd);
};
