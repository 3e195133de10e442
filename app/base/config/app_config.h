#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The device role: main holds the account's mnemonic, sub was authorised by another device.
enum class AppType { main, sub };
// Where the user's encrypted network data lives: the chain contract found through the Qiv registry,
// or the center server.
enum class VrekDataDrive { qiv, center };

// Member names as stored in the preferences ("main", "sub", "qiv", "center").
QString appTypeName(AppType t);
QString vrekDataDriveName(VrekDataDrive d);
// Debug text: the type name, a point and the member name ("AppType.main").
QString appTypeDebugName(AppType t);
QString vrekDataDriveDebugName(VrekDataDrive d);

// "qiv" gives qiv, "center" gives center, an empty or any other text gives none.
std::optional<VrekDataDrive> toDataDrive(const QString& text);

// One chain endpoint of the network settings.
struct ChainEndpoint {
    QString host;
    int port = 0;
    bool secure = false; // gRPC only: TLS exactly when the port is 443

    // host when it starts with "http://" or "https://", else "http://" + host; then ":" + port.
    QString fullUrl() const;
    // The host with its scheme removed (what a gRPC channel connects to).
    QString hostWithoutScheme() const;
};

// The chain network settings handed to the chain client.
struct NetworkInfo {
    QString bech32Prefix;
    ChainEndpoint lcd;
    ChainEndpoint grpc;
};

// The chain configuration, built once at start-up from the configured endpoints.
class AppConfig {
public:
    // From `Endpoints::current()`.
    AppConfig();
    AppConfig(QString lcdUrl, QString grpcUrl, QString lcdPort, QString grpcPort);

    const QString& lcdUrl() const { return m_lcdUrl; }
    const QString& grpcUrl() const { return m_grpcUrl; }
    const QString& lcdPort() const { return m_lcdPort; }
    const QString& grpcPort() const { return m_grpcPort; }
    QString bech32Prefix() const { return QStringLiteral("tev"); }

    // LCD URL + ":" + LCD port: the base of the chain REST queries.
    QString baseApiUrl() const;
    NetworkInfo networkInfo() const;

    // Process-wide values: set by start-up from the preferences and changed in place by
    // `ConfigStore::saveAppType` / `saveVrekDataDrive`.
    static AppType appType;
    static VrekDataDrive vrekDataDrive;

private:
    QString m_lcdUrl;
    QString m_grpcUrl;
    QString m_lcdPort;
    QString m_grpcPort;
};
