/*
 * Maps each directory to Qt's standard location: the temp path, app data, documents and generic
 * config. writableLocation returns an empty string when a location cannot be determined.
 */
#include "app/platform/directories.h"

#include <QDir>
#include <QStandardPaths>

QString SystemDirectories::temp() const {
    return QDir::tempPath();
}

QString SystemDirectories::appSupport() const {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString SystemDirectories::documents() const {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString SystemDirectories::config() const {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}
