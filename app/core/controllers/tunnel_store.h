#pragma once

#include "korvex/models/team_device.h"

#include <QList>

#include <optional>

// The stored device record, device list and relay list the tunnel reads and writes.
class TunnelStore {
public:
    TunnelStore() = delete;
    // None when the text is absent or empty, or when the record has neither an address nor a
    // public key. A text that does not decode throws the record's error.
    static std::optional<TeamDevice> getDeviceInfo();
    static bool saveDeviceInfo(const TeamDevice& device);
    static QList<TeamDevice> getDeviceList();
    static void saveDeviceList(const QList<TeamDevice>& devices);
    // Each relay entry as its JSON text.
    static void saveDerpList(const QList<QByteArray>& derpJsonTexts);
};
