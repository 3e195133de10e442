#include "app/base/platform/device_info.h"

#include <QCoreApplication>
#include <QSysInfo>

PackageInfo SystemDeviceInfo::packageInfo() const {
    PackageInfo p;
    p.appName = QCoreApplication::applicationName();
    p.packageName = QCoreApplication::organizationDomain().isEmpty()
                        ? QCoreApplication::applicationName().toLower()
                        : QCoreApplication::organizationDomain() + QLatin1Char('.') +
                              QCoreApplication::applicationName().toLower();
    p.version = QCoreApplication::applicationVersion();
    p.buildNumber = QCoreApplication::applicationVersion().section(QLatin1Char('.'), -1);
    return p;
}

QVariantMap SystemDeviceInfo::deviceRecord() const {
    return {
        {QStringLiteral("name"), QSysInfo::machineHostName()},
        {QStringLiteral("prettyName"), QSysInfo::prettyProductName()},
        {QStringLiteral("productType"), QSysInfo::productType()},
        {QStringLiteral("productVersion"), QSysInfo::productVersion()},
        {QStringLiteral("kernelType"), QSysInfo::kernelType()},
        {QStringLiteral("kernelVersion"), QSysInfo::kernelVersion()},
        {QStringLiteral("cpuArchitecture"), QSysInfo::currentCpuArchitecture()},
        {QStringLiteral("buildAbi"), QSysInfo::buildAbi()},
    };
}

QString SystemDeviceInfo::deviceModel() const {
    return QSysInfo::productType();
}

QString deviceRecordText(const QVariantMap& record) {
    QStringList parts;
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        parts << it.key() + QStringLiteral(": ") + it.value().toString();
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}
