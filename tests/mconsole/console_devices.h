#pragma once

#include "korvex/models/team_device.h"

// A device record of the user's network with the fields the console shows.
inline TeamDevice consoleDevice(const QString& name, const QString& ip, const QString& pubkey,
                                const QString& platform = QStringLiteral("android")) {
    TeamDevice d;
    d.name = name;
    d.ipaddress = ip;
    d.pubkey = pubkey;
    d.platform = platform;
    return d;
}
