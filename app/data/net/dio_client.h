#pragma once

#include "app/data/net/http_client.h"

#include <memory>

// Holder of one configured HTTP client: connect and receive time-outs of 15 s, JSON content type,
// no default headers, no base URL, and the interceptors RequestInterceptor, HttpLogInterceptor,
// ErrorInterceptor in this order. The process has two, created on first use and never freed:
//  - `first()`: the DNS-over-HTTPS lookups and the center's Qiv registration (which raises its
//    receive time-out to 60 s for the rest of the process);
//  - `second()`: the engine API client, the indexer and the faucet, and by default the center client.
class DioClient {
public:
    static DioClient& first();
    static DioClient& second();

    HttpClient& client() { return *m_client; }

    // A new client configured like the two instances (tests, tools).
    static std::unique_ptr<HttpClient> makeConfigured();

    DioClient(const DioClient&) = delete;
    DioClient& operator=(const DioClient&) = delete;

private:
    DioClient(); // _internal
    std::unique_ptr<HttpClient> m_client;
};
