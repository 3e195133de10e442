/*
 * Maps the Vrek store's record to the tunnel's Data, keeping only userkey and dns; the
 * configuration passes through unchanged.
 */
#include "app/core/controllers/vrek_cache.h"

#include "app/core/vrek/vrek_store.h"

std::optional<VrekCache::Data> VrekCache::loadVrekData() {
    const std::optional<QivVrekData> record = Vrek::loadVrekData();
    if (!record)
        return std::nullopt;
    return Data{record->userkey, record->dns};
}

std::optional<VrekCache::Config> VrekCache::loadVrekConfig() {
    return Vrek::loadVrekConfig();
}
