#pragma once

#include "app/data/net/http_client.h"

#include <memory>

// Holder of one configured HTTP client: connect and receive time-outs of 15 s, JSON content type,
// no default headers, no base URL, and the interceptors RequestInterceptor, HttpLogInterceptor,
// ErrorInterceptor in this order. The process has two, created on first use and never freed:
//  - `first()`: the DNS-over-HTTPS lookups and the center's Qiv registration (which raises its
//    receive time-out to 60 s for the rest of the process); small answers only
//    (`HttpLimits::engineBodyBytes`);
//  - `second()`: the engine API client, the indexer and the faucet, and by default the center client,
//    whose network map is the largest answer of the program (`HttpLimits::networkMapBodyBytes`).
// Both bound a whole request by the client's request deadline (connect + 2 x receive time-out).
class DioClient {
public:
    static DioClient& first();
    static DioClient& second();

    HttpClient& client() { return *m_client; }

    // A new client configured like the two instances (tests, tools).
    static std::unique_ptr<HttpClient> makeConfigured(qint64 maxBodyBytes = HttpLimits::engineBodyBytes);

    DioClient(const DioClient&) = delete;
    DioClient& operator=(const DioClient&) = delete;

private:
    explicit DioClient(qint64 maxBodyBytes); // _internal
    std::unique_ptr<HttpClient> m_client;
};
