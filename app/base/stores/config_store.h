#pragma once

#include "app/base/config/app_config.h"

// The stored device role and data drive (plain preferences).
class ConfigStore {
public:
    ConfigStore() = delete;

    // "STORAGE_KEY_APP_TYPE": exactly "sub" gives sub; anything else or nothing gives main.
    static AppType loadAppType();
    // Sets `AppConfig::appType` first, then stores the member name.
    static void saveAppType(AppType type);
    // "STORAGE_KEY_VREK_DATA_DRIVE" through `toDataDrive`; nothing or no match gives qiv.
    static VrekDataDrive loadVrekDataDrive();
    // Sets `AppConfig::vrekDataDrive` first, then stores the member name.
    static void saveVrekDataDrive(VrekDataDrive drive);
};
