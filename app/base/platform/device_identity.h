#pragma once

#include "app/base/platform/os_kind.h"

#include <QString>

// The names a system gives this device: what the device tag is made of.
struct DeviceIdentity {
    // The device information's name: the host name of a computer, the name given to an iPhone.
    QString name;
    // Windows and macOS: the computer's name as its system shows it.
    QString computerName;
    // Android and iOS: the phone's model.
    QString model;
    // iOS: the system's node name.
    QString nodeName;
    // False in an emulator or a simulator.
    bool isPhysicalDevice = true;
};

// Where the device's names come from.
class DeviceIdentitySource {
public:
    virtual ~DeviceIdentitySource() = default;
    // The names as the system `os` gives them.
    virtual DeviceIdentity identity(OsKind os) const = 0;
};

// The machine's own names when the program runs as the machine's own system: the computer name of
// Windows and macOS, the host name of Linux, the model, node name and emulator flag that Android
// and iOS report. A system that the program only behaves as (PLOVERA_OS on another machine) has no
// such names; it gets `emulated`.
class SystemDeviceIdentity : public DeviceIdentitySource {
public:
    // The model of an emulated Android phone and the name of an emulated iPhone.
    static inline const char* const EmulatedAndroidModel = "Android emulator";
    static inline const char* const EmulatedIPhoneName = "iPhone Simulator";

    DeviceIdentity identity(OsKind os) const override;

    // The fallback under emulation: a computer keeps the host's name, a phone is named as an
    // emulator ("Android emulator", "iPhone Simulator" with the host as its node name); none of
    // them is a physical device of that system.
    static DeviceIdentity emulated(OsKind os, const QString& hostName);
};
