#include "app/base/platform/device_info.h"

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
// none here (Linux and Windows, and a phone's model asked for on a desktop under emulation) gives
// its host name instead, so that a device tag made from it still names the machine it runs on.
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
    return {
        {QStringLiteral("name"), host},
        // What the device tag and the system version read on each system: the computer's name
        // (Windows, macOS), the device model (Android; macOS names its machine model), the node
        // name of a physical device (iOS), and the system's product name and version (macOS).
        {QStringLiteral("computerName"), host},
        {QStringLiteral("model"), machineModel()},
        {QStringLiteral("nodeName"), host},
        {QStringLiteral("isPhysicalDevice"), true},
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
