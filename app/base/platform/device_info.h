#pragma once

#include <QString>
#include <QVariantMap>

// The installed application's package information.
struct PackageInfo {
    QString appName;
    QString packageName;
    QString version;
    QString buildNumber;
};

// What the program may learn about the device and its own package.
class DeviceInfo {
public:
    virtual ~DeviceInfo() = default;

    virtual PackageInfo packageInfo() const = 0;
    // Every field of the system's device record, as written to the log at start-up.
    virtual QVariantMap deviceRecord() const = 0;
    // The device model ("iPad", "iPhone", a phone model; the product type on desktops).
    virtual QString deviceModel() const = 0;
};

// The real information from Qt's system and application data.
class SystemDeviceInfo : public DeviceInfo {
public:
    PackageInfo packageInfo() const override;
    QVariantMap deviceRecord() const override;
    QString deviceModel() const override;
};

// The record as one text: "{key: value, key: value}" with the keys in sorted order.
QString deviceRecordText(const QVariantMap& record);
