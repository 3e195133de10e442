/*
 * Reads and writes the device role and data drive as text preferences. Each save also updates the
 * in-memory `AppConfig` value.
 */
#include "app/base/stores/config_store.h"

#include "app/base/platform/platform.h"
#include "app/base/stores/storage_utils.h"

AppType ConfigStore::loadAppType() {
    const auto text = Platform::preferences().getString(StorageKeys::appType);
    return text && *text == QLatin1String("sub") ? AppType::sub : AppType::main;
}

void ConfigStore::saveAppType(AppType type) {
    AppConfig::appType = type;
    Platform::preferences().setString(StorageKeys::appType, appTypeName(type));
}

VrekDataDrive ConfigStore::loadVrekDataDrive() {
    const auto text = Platform::preferences().getString(StorageKeys::vrekDataDrive);
    // A missing key is passed on as an empty string. Whenever `toDataDrive` finds no member, the
    // answer is qiv.
    return toDataDrive(text.value_or(QString())).value_or(VrekDataDrive::qiv);
}

void ConfigStore::saveVrekDataDrive(VrekDataDrive drive) {
    AppConfig::vrekDataDrive = drive;
    Platform::preferences().setString(StorageKeys::vrekDataDrive, vrekDataDriveName(drive));
}
