/*
 * Converts the two enums to their stored and debug names and back, and builds the chain settings
 * from four endpoint texts. The default constructor takes those texts from Endpoints::current(),
 * and baseApiUrl and networkInfo join them into URLs and ports. appType and vrekDataDrive are
 * process-wide statics shared by every AppConfig.
 */
#include "app/base/config/app_config.h"

#include "app/base/config/endpoints.h"

AppType AppConfig::appType = AppType::main;
VrekDataDrive AppConfig::vrekDataDrive = VrekDataDrive::qiv;

QString appTypeName(AppType t) {
    return t == AppType::sub ? QStringLiteral("sub") : QStringLiteral("main");
}

QString vrekDataDriveName(VrekDataDrive d) {
    return d == VrekDataDrive::center ? QStringLiteral("center") : QStringLiteral("qiv");
}

QString appTypeDebugName(AppType t) {
    return QStringLiteral("AppType.") + appTypeName(t);
}

QString vrekDataDriveDebugName(VrekDataDrive d) {
    return QStringLiteral("VrekDataDrive.") + vrekDataDriveName(d);
}

std::optional<VrekDataDrive> toDataDrive(const QString& text) {
    if (text == QLatin1String("qiv"))
        return VrekDataDrive::qiv;
    if (text == QLatin1String("center"))
        return VrekDataDrive::center;
    return std::nullopt;
}

QString ChainEndpoint::fullUrl() const {
    const bool hasScheme =
        host.startsWith(QLatin1String("http://")) || host.startsWith(QLatin1String("https://"));
    return (hasScheme ? host : QStringLiteral("http://") + host) + QLatin1Char(':') + QString::number(port);
}

QString ChainEndpoint::hostWithoutScheme() const {
    const qsizetype at = host.indexOf(QLatin1String("://"));
    return at < 0 ? host : host.mid(at + 3);
}

AppConfig::AppConfig()
    : AppConfig(Endpoints::current().chainLcdUrl, Endpoints::current().chainGrpcUrl,
                Endpoints::current().chainLcdPort, Endpoints::current().chainGrpcPort) {}

AppConfig::AppConfig(QString lcdUrl, QString grpcUrl, QString lcdPort, QString grpcPort)
    : m_lcdUrl(std::move(lcdUrl)), m_grpcUrl(std::move(grpcUrl)), m_lcdPort(std::move(lcdPort)),
      m_grpcPort(std::move(grpcPort)) {}

QString AppConfig::baseApiUrl() const {
    return m_lcdUrl + QLatin1Char(':') + m_lcdPort;
}

NetworkInfo AppConfig::networkInfo() const {
    NetworkInfo n;
    n.bech32Prefix = bech32Prefix();
    n.lcd.host = m_lcdUrl;
    // QString::toInt gives 0 for text that is not a number, so a bad port setting becomes port 0.
    n.lcd.port = m_lcdPort.toInt();
    n.grpc.host = m_grpcUrl;
    n.grpc.port = m_grpcPort.toInt();
    n.grpc.secure = n.grpc.port == 443;
    return n;
}
