#include "app/base/platform/device_info.h"

#include "app/base/platform/device_identity.h"

#include <QCoreApplication>
#include <QSysInfo>

#if defined(Q_OS_MACOS)
#include <sys/sysctl.h>
#endif

// The build system gives the version and build number; a build without them shows the
// application's own version and build 0.
#ifndef PLOVERA_VERSION
#define PLOVERA_VERSION ""
#endif
#ifndef PLOVERA_BUILD_NUMBER
#define PLOVERA_BUILD_NUMBER "0"
#endif

namespace {

// The machine's model as the system names it ("MacBookPro18,3" on macOS). A system that names
// none here (Linux and Windows) gives its host name instead.
QString machineModel() {
#if defined(Q_OS_MACOS)
    char model[256] = {};
    size_t size = sizeof(model) - 1;
    if (sysctlbyname("hw.model", model, &size, nullptr, 0) == 0 && model[0] != '\0')
        return QString::fromUtf8(model);
#endif
    return QSysInfo::machineHostName();
}

} // namespace

PackageInfo SystemDeviceInfo::packageInfo() const {
    PackageInfo p;
    p.appName = QCoreApplication::applicationName();
    p.packageName = QCoreApplication::organizationDomain().isEmpty()
                        ? QCoreApplication::applicationName().toLower()
                        : QCoreApplication::organizationDomain() + QLatin1Char('.') +
                              QCoreApplication::applicationName().toLower();
    const QString built = QStringLiteral(PLOVERA_VERSION);
    p.version = built.isEmpty() ? QCoreApplication::applicationVersion() : built;
    p.buildNumber = QStringLiteral(PLOVERA_BUILD_NUMBER);
    return p;
}

QVariantMap SystemDeviceInfo::deviceRecord() const {
    const QString host = QSysInfo::machineHostName();
    // The names of the device-identity facility as the system the program runs as gives them (the
    // computer's name, the node name, whether this is a physical device), beside the machine model
    // (macOS names its model) and the system's product name and version.
    const DeviceIdentity id = SystemDeviceIdentity().identity(Os::current());
    return {
        {QStringLiteral("name"), host},
        {QStringLiteral("computerName"), id.computerName},
        {QStringLiteral("model"), machineModel()},
        {QStringLiteral("nodeName"), id.nodeName.isEmpty() ? host : id.nodeName},
        {QStringLiteral("isPhysicalDevice"), id.isPhysicalDevice},
        {QStringLiteral("osRelease"), QSysInfo::prettyProductName()},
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
