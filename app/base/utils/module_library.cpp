#include "app/base/utils/module_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ModuleLibrary {

namespace {

#ifdef Q_OS_UNIX
// Why `path` may not be trusted, or empty. A folder may be writable by others only with the sticky
// bit (each user changes only their own entries) and only when `stickyAllowed`; a group may write
// only when it is root's or this user's own.
QString unsafeReason(const QString& path, bool stickyAllowed) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("%1 cannot be examined").arg(path);
    const uid_t me = ::geteuid();
    if (st.st_uid != 0 && st.st_uid != me)
        return QStringLiteral("%1 belongs to another user").arg(path);
    const bool groupWrites = (st.st_mode & S_IWGRP) && st.st_gid != 0 && st.st_gid != ::getegid();
    const bool othersWrite = (st.st_mode & S_IWOTH) != 0;
    const bool sticky = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) && stickyAllowed;
    if ((groupWrites || othersWrite) && !sticky)
        return QStringLiteral("%1 can be changed by other users").arg(path);
    return {};
}

// The file, its folder (never a sticky one) and every folder above it.
QString unsafeChain(const QString& file) {
    if (QString why = unsafeReason(file, false); !why.isEmpty())
        return why;
    QDir dir = QFileInfo(file).absoluteDir();
    bool first = true;
    for (;;) {
        if (QString why = unsafeReason(dir.absolutePath(), !first); !why.isEmpty())
            return why;
        first = false;
        if (dir.isRoot() || !dir.cdUp())
            return {};
    }
}
#else
QString unsafeChain(const QString&) {
    return {};
}
#endif

} // namespace

QStringList moduleFolders() {
    const QString exeDir = QCoreApplication::applicationDirPath();
    return {exeDir, QDir::cleanPath(exeDir + QStringLiteral("/../lib/plovera"))};
}

QString locate(const QString& fileName, QString* error) {
    const QStringList folders = moduleFolders();
    for (const QString& folder : folders) {
        const QString path = folder + QLatin1Char('/') + fileName;
        if (!QFileInfo::exists(path))
            continue;
        QString why = unsafeChain(path);
        const QString target = QFileInfo(path).canonicalFilePath();
        if (why.isEmpty() && target != path)
            why = unsafeChain(target);
        if (!why.isEmpty()) {
            *error = QStringLiteral("%1 is not loaded: %2").arg(path, why);
            return {};
        }
        return path;
    }
    *error =
        QStringLiteral("%1 is missing (looked for in %2)").arg(fileName, folders.join(QStringLiteral(", ")));
    return {};
}

bool load(QLibrary& library, const QString& fileName, QString* error) {
    const QString path = locate(fileName, error);
    if (path.isEmpty())
        return false;
    library.setFileName(path);
    if (library.load())
        return true;
    *error = library.errorString();
    return false;
}

} // namespace ModuleLibrary
