/*
 * Builds device entry keys and recognises them by the "vrek_device_" prefix.
 */
#include "app/core/vrek/vrek_keys.h"

#include "korvex/models/json_reader.h"

namespace VrekKeys {

QString genVrekDeviceKey(const QString& devicePublicKey) {
    return devicePrefix + devicePublicKey;
}

bool isDeviceKey(const QString& key) {
    return key.startsWith(devicePrefix);
}

} // namespace VrekKeys
