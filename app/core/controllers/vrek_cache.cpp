#include "app/core/controllers/vrek_cache.h"

#include "app/core/stores/storage_utils.h"
#include "app/platform/platform.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
std::optional<QJsonObject> readObject(const QString& key) {
    const auto text = Platform::preferences().getString(key);
    if (!text || text->isEmpty())
        return std::nullopt;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}
} // namespace

std::optional<VrekCache::Data> VrekCache::loadVrekData() {
    const auto obj = readObject(StorageKeys::qivVrekConfig);
    if (!obj)
        return std::nullopt;
    Data d;
    const QJsonValue uk = obj->value(QStringLiteral("userkey"));
    if (uk.isString())
        d.userkey = uk.toString();
    const QJsonValue dns = obj->value(QStringLiteral("vrek_config_dns"));
    if (dns.isString()) {
        d.dns = QStringList{dns.toString()};
    } else if (dns.isArray()) {
        QStringList list;
        for (const QJsonValue& v : dns.toArray())
            if (v.isString())
                list << v.toString();
        d.dns = list;
    }
    return d;
}

std::optional<QString> VrekCache::Config::item(const QString& key) const {
    for (const auto& kv : items)
        if (kv.first == key)
            return kv.second;
    return std::nullopt;
}

bool VrekCache::Config::isDnsEnable() const {
    return item(QStringLiteral("is_enable_dns")) == QStringLiteral("1");
}

bool VrekCache::Config::isMagicDnsEnable() const {
    return item(QStringLiteral("magic_dns")) == QStringLiteral("1");
}

QString VrekCache::Config::magicDnsDomains() const {
    QString d = item(QStringLiteral("magic_dns_domains")).value_or(QString());
    if (d.startsWith(QLatin1Char('.')))
        d.remove(0, 1);
    return d;
}

std::optional<VrekCache::Config> VrekCache::loadVrekConfig() {
    const auto obj = readObject(StorageKeys::vrekCommonConfig);
    if (!obj)
        return std::nullopt;
    Config c;
    for (const QJsonValue& v : obj->value(QStringLiteral("items")).toArray()) {
        const QJsonObject kv = v.toObject();
        if (kv.value(QStringLiteral("key")).isString() && kv.value(QStringLiteral("value")).isString())
            c.items.append(
                {kv.value(QStringLiteral("key")).toString(), kv.value(QStringLiteral("value")).toString()});
    }
    return c;
}
