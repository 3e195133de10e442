#pragma once

#include <QProcessEnvironment>
#include <QString>

// The addresses of the outside systems the client talks to, and the few values that go with them.
// Each has a default that points at the local stand-ins on 127.0.0.1; a settings file and then
// environment variables override them at run time (see README.md for the names).
struct Endpoints {
    QString chainLcdUrl = QStringLiteral("http://127.0.0.1"); // chain REST, scheme and host
    QString chainLcdPort = QStringLiteral("1317");
    QString chainGrpcUrl = QStringLiteral("http://127.0.0.1"); // chain gRPC, scheme and host
    QString chainGrpcPort = QStringLiteral("9090");
    QString centerUrl = QStringLiteral("http://127.0.0.1:8081");      // center server base address
    QString indexerUrl = QStringLiteral("http://127.0.0.1:8082/dev"); // identity indexer, its "/dev" path
    QString faucetUrl = QStringLiteral("http://127.0.0.1:8083");
    QString faucetToken; // no built-in value: set it in the settings file or the environment
    // The Qiv registry and the Vrek data contracts (the local chain stand-in's addresses).
    QString qivRegistryContract =
        QStringLiteral("tev1ww8gh6wgh0cjnpddldnmufqmwdw5eqtmt9rckt9ehf72upxj6yps7tsrte");
    QString vrekDataContract =
        QStringLiteral("tev14uduh4d7u4t6w0kqhrlmqa8ezpxuqcsx3h2rzatz8zsqvtd9qurser2u4w");
    QString relayUrl = QStringLiteral("ws://127.0.0.1:8084"); // WalletConnect relay
    QString walletConnectProjectId = QStringLiteral("plovera-local");
    // The documentation site with the terms of service and the privacy policy pages.
    QString docsUrl = QStringLiteral("http://127.0.0.1:8086");
    // The management console's web site (its login page is "<consoleUrl>/login/").
    QString consoleUrl = QStringLiteral("http://127.0.0.1:8087");
    QString dohUrl = QStringLiteral("http://127.0.0.1:8085"); // DNS-over-HTTPS JSON resolver
    // The diagnosis's internet check: port 53 of six public resolvers. The local network's settings
    // file points it at a loopback listener; tests set their own.
    QString reachabilityHosts =
        QStringLiteral("1.1.1.1:53 [2606:4700:4700::1111]:53 8.8.4.4:53 "
                       "[2001:4860:4860::8888]:53 208.67.222.222:53 [2620:0:ccc::2]:53");

    // One setting: its key in the settings file ([endpoints] group) and its environment variable.
    struct Setting {
        const char* fileKey;
        const char* envVar;
        QString Endpoints::*field;
    };
    static const Setting* settings(int* count);

    // Defaults, then the settings file at `filePath` (an INI file; a missing file is skipped), then
    // the environment.
    static Endpoints load(const QString& filePath, const QProcessEnvironment& env);
    // The settings file named by PLOVERA_CONFIG, else "plovera.ini" in the user's configuration
    // directory.
    static QString defaultFilePath(const QProcessEnvironment& env);

    // The process-wide values, loaded once on first use from the default file and the environment.
    static const Endpoints& current();
    // Replaces the process-wide values (start-up with another source, tests).
    static void setCurrent(const Endpoints& endpoints);
};
