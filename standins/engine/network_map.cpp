/*
 * Loads the network map from a JSON file and caches it. `load` returns an empty map with the
 * userkey when no path is set, rereads the file only when its modification time or size differs
 * from the cached copy, and fills any top-level key the file lacks with the empty default.
 */
#include "network_map.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

QJsonObject emptyMap(const QString& userkey) {
    return QJsonObject{{QStringLiteral("userkey"), userkey},
                       {QStringLiteral("hosts"), QJsonArray()},
                       {QStringLiteral("services"), QJsonArray()},
                       {QStringLiteral("derp"), QJsonArray()},
                       {QStringLiteral("devices"), QJsonArray()}};
}

} // namespace

FileNetworkMapSource::FileNetworkMapSource(QString path, QString userkey)
    : m_path(std::move(path)), m_userkey(std::move(userkey)) {}

std::unique_ptr<NetworkMapSource> FileNetworkMapSource::fromEnvironment(const QString& userkey) {
    return std::make_unique<FileNetworkMapSource>(qEnvironmentVariable(kEnvVar), userkey);
}

bool FileNetworkMapSource::load(QJsonObject* map, QString* error) {
    if (m_path.isEmpty()) {
        *map = emptyMap(m_userkey);
        return true;
    }
    const QFileInfo info(m_path);
    if (!info.exists()) {
        *error = QStringLiteral("network map file not found");
        return false;
    }
    // Matching time and size alone reuse the cache; any failure below leaves the cache and its
    // stamps untouched, so the next call reads the file again.
    if (info.lastModified() == m_loadedModified && info.size() == m_loadedSize) {
        *map = m_cached;
        return true;
    }
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("network map file cannot be read");
        return false;
    }
    QJsonParseError perr{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &perr);
    if (perr.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = QStringLiteral("network map file is not a JSON object");
        return false;
    }
    // Keys in the file override the defaults, so a file with only "devices" still yields empty
    // "hosts", "services" and "derp" lists, and its own "userkey" replaces the configured one.
    QJsonObject loaded = emptyMap(m_userkey);
    const QJsonObject obj = doc.object();
    for (auto it = obj.begin(); it != obj.end(); ++it)
        loaded.insert(it.key(), it.value());
    // "services" is not checked here; `mapList` turns a non-list value into an empty list.
    for (const char* list : {"hosts", "derp", "devices"}) {
        if (!loaded.value(QLatin1String(list)).isArray()) {
            *error = QStringLiteral("network map \"%1\" is not a list").arg(QLatin1String(list));
            return false;
        }
    }
    m_cached = loaded;
    m_loadedModified = info.lastModified();
    m_loadedSize = info.size();
    *map = loaded;
    return true;
}
