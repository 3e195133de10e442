/*
 * Creates and checks owner-only folders and files, and opens files for appending. Each function
 * answers an error text (empty on success), or false with the reason for the append opener. On
 * Unix systems POSIX calls set the mode when an entry is made, refuse symbolic links, and use
 * chmod to narrow an existing entry that has group or other bits set. Elsewhere the same four
 * functions use Qt's file classes and check only what kind of entry is at the path.
 */
#include "app/base/platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_UNIX
QString makePrivateFolder(const QString& path) {
    // A relative path is resolved against the current folder first, so the walk up through parents
    // ends at the root rather than at an empty text; "logs" in /home/u becomes /home/u/logs.
    const QString clean = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().filePath(path));
    // Every missing folder of the path is made 0700 at once (no wider mode in between).
    QStringList missing;
    QString at = clean;
    // Walks up from the target to the first existing ancestor and prepends each missing folder, so
    // parents come first: for /a/b/c with only /a present, missing is [/a/b, /a/b/c].
    while (!at.isEmpty() && !QFileInfo::exists(at)) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).path();
        // At the root, QFileInfo::path answers the path itself; stopping here keeps the loop from
        // spinning there.
        if (parent == at)
            break;
        at = parent;
    }
    for (const QString& dir : missing) {
        // EEXIST is accepted, so a folder made by someone else between the existence walk and
        // mkdir does not fail the call; the lstat below still checks what is there.
        if (::mkdir(QFile::encodeName(dir).constData(), S_IRWXU) != 0 && errno != EEXIST)
            return QStringLiteral("cannot create %1: %2")
                .arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct stat st {};
    // lstat, not stat, so a symbolic link at the target reads as not a directory instead of being
    // followed.
    if (::lstat(QFile::encodeName(clean).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is not a directory").arg(clean);
    // Only a folder of this user is narrowed to 0700; another user's folder is left as it is.
    if (st.st_uid == ::getuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        ::chmod(QFile::encodeName(clean).constData(), S_IRWXU);
    return {};
}

QString makePrivateFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // O_CREAT with O_EXCL fails on any existing entry, a dangling symbolic link included, so the
    // file is made new with 0600 and never reached through a link.
    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    if (errno != EEXIST)
        return QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    // On EEXIST the entry is inspected without following links; only a regular file is accepted.
    if (::lstat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return QStringLiteral("%1 is not a regular file").arg(path);
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        ::chmod(name.constData(), S_IRUSR | S_IWUSR);
    return {};
}

QString checkOwnFolder(const QString& path) {
    struct stat st {};
    // lstat describes the link itself, which lets the symbolic-link test below see it.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("cannot read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("%1 is a symbolic link").arg(path);
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is not a directory").arg(path);
    if (st.st_uid != ::getuid())
        return QStringLiteral("%1 belongs to another user").arg(path);
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        ::chmod(QFile::encodeName(path).constData(), S_IRWXU);
    return {};
}

bool openForAppend(QFile& file, const QString& path, QString* error) {
    // Without O_EXCL an existing file is reused and appended to; the 0600 mode applies only to a
    // new file, and O_NOFOLLOW makes open fail on a link.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Once open succeeds, QFile owns the descriptor and closes it; on failure it is closed here.
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = file.errorString();
        return false;
    }
    return true;
}
#else
// Systems without POSIX modes: the per-user folders are private already.
QString makePrivateFolder(const QString& path) {
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir())
        return QStringLiteral("%1 is not a directory").arg(path);
    return {};
}

QString makePrivateFile(const QString& path) {
    QFile f(path);
    if (f.exists())
        return QFileInfo(path).isFile() ? QString() : QStringLiteral("%1 is not a regular file").arg(path);
    // NewOnly makes open fail if a file appeared after the exists check.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return QStringLiteral("cannot create %1").arg(path);
    return {};
}

QString checkOwnFolder(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink())
        return QStringLiteral("%1 is a symbolic link").arg(path);
    return info.isDir() ? QString() : QStringLiteral("%1 is not a directory").arg(path);
}

bool openForAppend(QFile& file, const QString& path, QString* error) {
    file.setFileName(path);
    if (QFileInfo(path).isSymLink() || !file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        *error = QStringLiteral("cannot open %1").arg(path);
        return false;
    }
    return true;
}
#endif
