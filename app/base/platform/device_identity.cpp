/*
 * Builds the DeviceIdentity for a requested system. When `os` equals Os::host(), the names come
 * from platform calls chosen at compile time. Any other `os` gets a fixed emulated identity built
 * from the host name. Every path starts from Qt's machine host name, so a platform call that fails
 * leaves that name in place.
 */
#include "app/base/platform/device_identity.h"

#include <QSysInfo>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_MACOS)
#include <SystemConfiguration/SystemConfiguration.h>
#elif defined(Q_OS_ANDROID)
#include <sys/system_properties.h>
#elif defined(Q_OS_IOS)
#include <TargetConditionals.h>
#include <cstdlib>
#include <sys/utsname.h>
#endif

namespace {

// The names of the machine's own system, read from that system.
DeviceIdentity ownIdentity() {
    // Both names start as the host name, and the branches below overwrite a field only when their
    // call succeeds.
    DeviceIdentity id;
    const QString host = QSysInfo::machineHostName();
    id.name = host;
    id.computerName = host;
#if defined(Q_OS_WIN)
    wchar_t buffer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    // The size goes in as the buffer's capacity and comes back as the name's length without the
    // terminator, which is why it bounds fromWCharArray.
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (GetComputerNameW(buffer, &size) && size > 0)
        id.computerName = QString::fromWCharArray(buffer, int(size));
#elif defined(Q_OS_MACOS)
    // The Copy call hands over ownership of the string, so it is released below whether or not the
    // conversion worked.
    if (CFStringRef name = SCDynamicStoreCopyComputerName(nullptr, nullptr)) {
        char buffer[256] = {};
        // A name too long for the buffer, or an empty one, keeps the host name.
        if (CFStringGetCString(name, buffer, sizeof(buffer), kCFStringEncodingUTF8) && buffer[0] != '\0')
            id.computerName = QString::fromUtf8(buffer);
        CFRelease(name);
    }
#elif defined(Q_OS_ANDROID)
    char value[PROP_VALUE_MAX] = {};
    // The call returns the value's length; 0 means the property is unset, and the model stays
    // empty.
    if (__system_property_get("ro.product.model", value) > 0)
        id.model = QString::fromUtf8(value);
    char qemu[PROP_VALUE_MAX] = {};
    __system_property_get("ro.kernel.qemu", qemu);
    // Only the exact value "1" marks an emulator; an unset property leaves the buffer empty and
    // counts as a physical device.
    id.isPhysicalDevice = QByteArray(qemu) != "1";
#elif defined(Q_OS_IOS)
    utsname u = {};
    // On failure both node name and model stay empty.
    if (uname(&u) == 0) {
        id.nodeName = QString::fromUtf8(u.nodename);
        id.model = QString::fromUtf8(u.machine);
    }
#if TARGET_OS_SIMULATOR
    id.isPhysicalDevice = false;
    // The simulator names the device it simulates.
    if (const char* simulated = std::getenv("SIMULATOR_DEVICE_NAME"))
        id.name = QString::fromUtf8(simulated);
#endif
#endif
    return id;
}

} // namespace

DeviceIdentity SystemDeviceIdentity::identity(OsKind os) const {
    // Only the system the program actually runs on can be asked for its names; any other `os` gets
    // the fallback named after this machine's host.
    if (os == Os::host())
        return ownIdentity();
    return emulated(os, QSysInfo::machineHostName());
}

DeviceIdentity SystemDeviceIdentity::emulated(OsKind os, const QString& hostName) {
    DeviceIdentity id;
    id.name = hostName;
    id.computerName = hostName;
    id.isPhysicalDevice = false;
    // Only phones change the names; desktops keep the host name in both fields and differ from
    // ownIdentity only by not being a physical device.
    switch (os) {
    case OsKind::Android:
        id.model = QString::fromLatin1(EmulatedAndroidModel);
        break;
    case OsKind::IOS:
        id.name = QString::fromLatin1(EmulatedIPhoneName);
        id.model = QStringLiteral("iPhone");
        id.nodeName = hostName;
        break;
    case OsKind::Windows:
    case OsKind::MacOS:
    case OsKind::Linux:
        break;
    }
    return id;
}
