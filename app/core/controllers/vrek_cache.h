#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Read-only view of the locally cached Vrek data and common Vrek configuration, as the tunnel
// reads them from the preferences on every call. A cache that is absent or does not decode counts
// as absent.
class VrekCache {
public:
    VrekCache() = delete;

    struct Data {
        std::optional<QString> userkey;
        std::optional<QStringList> dns; // "vrek_config_dns", absent when the record has none
    };
    static std::optional<Data> loadVrekData();

    struct Config {
        QList<QPair<QString, QString>> items;
        std::optional<QString> item(const QString& key) const;
        bool isDnsEnable() const;      // "is_enable_dns" = "1"
        bool isMagicDnsEnable() const; // "magic_dns" = "1"
        // "magic_dns_domains" without one leading "."; "" when the item is missing.
        QString magicDnsDomains() const;
    };
    static std::optional<Config> loadVrekConfig();
};
