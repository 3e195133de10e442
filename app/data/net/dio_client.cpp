/*
 * Builds the two process-wide HTTP clients, which differ only in their body size limit, and a
 * factory for more clients set up the same way.
 */
#include "app/data/net/dio_client.h"

#include "app/data/net/interceptors.h"

std::unique_ptr<HttpClient> DioClient::makeConfigured(qint64 maxBodyBytes) {
    auto client = std::make_unique<HttpClient>();
    client->setMaxBodyBytes(maxBodyBytes);
    // 15000 ms each, so the request deadline of connect + 2 × receive comes to 45 s.
    client->setConnectTimeoutMs(15000);
    client->setReceiveTimeoutMs(15000);
    client->addInterceptor(std::make_shared<RequestInterceptor>());
    client->addInterceptor(std::make_shared<HttpLogInterceptor>());
    client->addInterceptor(std::make_shared<ErrorInterceptor>());
    return client;
}

DioClient::DioClient(qint64 maxBodyBytes) : m_client(makeConfigured(maxBodyBytes)) {}

DioClient& DioClient::first() {
    // Never freed: the clients live as long as the process (and outlive any static destructor).
    static DioClient* instance = new DioClient(HttpLimits::engineBodyBytes);
    return *instance;
}

DioClient& DioClient::second() {
    static DioClient* instance = new DioClient(HttpLimits::networkMapBodyBytes);
    return *instance;
}
