#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The stand-ins keep their state as JSON files in the local network's data folder. Files are
// replaced atomically and readable by their owner only.
namespace JsonFile {
// The object in the file; an empty object when the file does not exist; none when it exists but
// cannot be read as a JSON object (`error` says why).
std::optional<QJsonObject> read(const QString& path, QString* error);
bool write(const QString& path, const QJsonObject& object, QString* error);
} // namespace JsonFile
