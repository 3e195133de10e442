/*
 * Gives the system's standard folders through QStandardPaths, with a checked temporary folder.
 */
#include "app/base/platform/directories.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString SystemDirectories::temp() const {
    // TMPDIR naming a missing folder (or nothing) falls back to the system's own temporary folder.
    const QString configured = QDir::tempPath();
    // An existing folder is used as given; otherwise Unix systems use /tmp, and other systems
    // return the configured path even if it is missing.
    if (!configured.isEmpty() && QFileInfo(configured).isDir())
        return configured;
#ifdef Q_OS_UNIX
    return QStringLiteral("/tmp");
#else
    return configured;
#endif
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
