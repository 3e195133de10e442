#include "json_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <filesystem>

namespace JsonFile {

std::optional<QJsonObject> read(const QString& path, QString* error) {
    QFile file(path);
    if (!file.exists())
        return QJsonObject();
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1 cannot be read").arg(path);
        return std::nullopt;
    }
    QJsonParseError perr{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &perr);
    if (perr.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = QStringLiteral("%1 is not a JSON object").arg(path);
        return std::nullopt;
    }
    return doc.object();
}

bool write(const QString& path, const QJsonObject& object, QString* error) {
    // Written next to the target and renamed over it: a reader or a restart sees the old or the
    // new file, never half of one. No sync to disk: the state survives the process, which is what
    // a local stand-in needs, at a fraction of the cost.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString temp = path + QStringLiteral(".new");
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        *error = QStringLiteral("%1 cannot be written").arg(path);
        return false;
    }
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    std::error_code ec;
    if (written)
        std::filesystem::rename(temp.toStdString(), path.toStdString(), ec);
    if (!written || ec) {
        QFile::remove(temp);
        *error = QStringLiteral("%1 cannot be written").arg(path);
        return false;
    }
    return true;
}

} // namespace JsonFile
