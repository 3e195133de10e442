#pragma once

#include "app/data/net/http_client.h"

#include <QString>

#include <functional>

// Adds the two headers of every request, in this order:
//  - "Authorization": the engine auth key (`StorageUtils::getUUID()`), only for requests to the
//    local engine API (host "localhost" on the stored engine port) that carry no non-empty
//    "Authorization" of their own. Other hosts never get the key, and the engine's requests go
//    only over connections whose peer was checked (`EngineHttpClient`).
//  - "Language": the current language code.
class RequestInterceptor : public HttpInterceptor {
public:
    void onRequest(HttpRequest& request) override;

    // Whether `url` is the local engine's API (host "localhost", the stored engine port).
    static bool isLocalEngine(const QUrl& url);

    // The language code of the "Language" header. The default reads the stored language choice
    // ("STORAGE_KEY_LANGUAGE", its "languageCode") and falls back to "en_US"; start-up installs
    // the translations' current code. The answer is canonicalised (`canonicalLanguageCode`).
    static void setLanguageProvider(std::function<QString()> provider);
    static QString languageCode();
    // A deprecated language subtag becomes its current one ("iw" -> "he", "in" -> "id", ...);
    // anything else is answered unchanged.
    static QString canonicalLanguageCode(const QString& code);
};

// The structured HTTP log. It exists in the chain but is created switched off and records nothing;
// when switched on it writes method, address and status lines (never headers or bodies).
class HttpLogInterceptor : public HttpInterceptor {
public:
    void onRequest(HttpRequest& request) override;
    void onResponse(const HttpRequest& request, HttpResponse& response) override;
    void onError(const HttpRequest& request, HttpError& error) override;

    static void setEnabled(bool on);
    static bool enabled();
    static void setSink(std::function<void(const QString&)> sink);
};

// Gives every error a cause text: an error without one gets a description of the failed request
// (kind, method and address), keeping everything else.
class ErrorInterceptor : public HttpInterceptor {
public:
    void onError(const HttpRequest& request, HttpError& error) override;
};
