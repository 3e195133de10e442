#pragma once

#include "app/core/vrek/vrek_models.h"

#include <QString>
#include <QStringList>

#include <optional>

// Read-only view of the locally cached Vrek data and common Vrek configuration, as the tunnel
// reads them from the preferences on every call (through the Vrek store's caches). A cache that is
// absent or does not decode counts as absent.
class VrekCache {
public:
    VrekCache() = delete;

    struct Data {
        std::optional<QString> userkey;
        std::optional<QStringList> dns; // "vrek_config_dns", absent when the record has none
    };
    static std::optional<Data> loadVrekData();

    using Config = VrekConfig;
    static std::optional<Config> loadVrekConfig();
};
