#pragma once

#include "korvex/models/team_device.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>

// The device list of the user's network and this device's own record.
class DevicesController {
public:
    DevicesController() = delete;
    // The network's devices; never fails (an empty list on any error or a failed code).
    static QCoro::Task<QList<TeamDevice>> getHttpDevices();
    // The same without this device.
    static QCoro::Task<QList<TeamDevice>> getOtherDevices();
    // The other devices' subnet routes; none when this device is an exit device.
    static QCoro::Task<QStringList> getOtherSubnetRoutes();
    // Refreshes the stored list and the own record; a device that no longer finds itself in a
    // non-empty list disconnects and logs out. Never fails.
    static QCoro::Task<void> updateDevices();
};
