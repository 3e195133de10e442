#include "app/data/net/dio_client.h"

#include "app/data/net/interceptors.h"

std::unique_ptr<HttpClient> DioClient::makeConfigured() {
    auto client = std::make_unique<HttpClient>();
    client->setConnectTimeoutMs(15000);
    client->setReceiveTimeoutMs(15000);
    client->addInterceptor(std::make_shared<RequestInterceptor>());
    client->addInterceptor(std::make_shared<HttpLogInterceptor>());
    client->addInterceptor(std::make_shared<ErrorInterceptor>());
    return client;
}

DioClient::DioClient() : m_client(makeConfigured()) {}

DioClient& DioClient::first() {
    // Never freed: the clients live as long as the process (and outlive any static destructor).
    static DioClient* instance = new DioClient();
    return *instance;
}

DioClient& DioClient::second() {
    static DioClient* instance = new DioClient();
    return *instance;
}
