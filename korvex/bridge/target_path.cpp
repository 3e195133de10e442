/*
 * Works out where the engine library file lies on disk. The host system picks a variant, and the
 * release flag picks the shipped or development layout; kRelativePath is then appended to the
 * chosen base. The release flag is a process-wide atomic that tests may set and reset, otherwise
 * falling back to whether NDEBUG was defined.
 */
#include "korvex/bridge/target_path.h"

#include "korvex/bridge/korvex_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <atomic>

namespace {

#ifdef NDEBUG
constexpr bool kBuildIsRelease = true;
#else
constexpr bool kBuildIsRelease = false;
#endif

// -1 means no override, so releaseMode uses kBuildIsRelease; setReleaseMode stores 0 or 1.
std::atomic<int> g_release{-1};

// An empty base returns rest unchanged. A base ending in a slash or backslash gets no second
// separator, e.g. "C:\app\" + "x" gives "C:\app\x", while "/opt/app" + "x" gives "/opt/app/x".
QString joined(const QString& base, const QString& rest) {
    if (base.isEmpty())
        return rest;
    if (base.endsWith(QLatin1Char('/')) || base.endsWith(QLatin1Char('\\')))
        return base + rest;
    return base + QLatin1Char('/') + rest;
}

} // namespace

TargetPath::Variant TargetPath::variantFor(OsKind os) {
    switch (os) {
    case OsKind::Windows:
        return Variant::Windows;
    case OsKind::Linux:
        return Variant::Linux;
    case OsKind::MacOS:
        return Variant::Macos;
    case OsKind::Android:
    case OsKind::IOS:
        break;
    }
    // Android and iOS leave the switch and reach this throw.
    throw KorvexError(QString::fromLatin1(kUnsupportedPlatform));
}

bool TargetPath::releaseMode() {
    const int v = g_release.load();
    return v < 0 ? kBuildIsRelease : v == 1;
}

void TargetPath::setReleaseMode(bool release) {
    g_release.store(release ? 1 : 0);
}
void TargetPath::resetReleaseMode() {
    g_release.store(-1);
}

QString TargetPath::getReleasePath(const QString& appDir) {
    // The build tree keeps the library below the executable's own folder; an installation keeps it
    // in the application's private folder beside "bin" (the folder of its on-first-use modules).
    if (QFileInfo::exists(joined(appDir, QString::fromLatin1(kRelativePath))))
        return appDir;
    // cleanPath resolves the "..", e.g. "/opt/p/bin" gives "/opt/p/bin/../lib/plovera", cleaned to
    // "/opt/p/lib/plovera".
    const QString installed = QDir::cleanPath(joined(appDir, QString::fromLatin1(kInstalledPath)));
    if (QFileInfo::exists(joined(installed, QString::fromLatin1(kRelativePath))))
        return installed;
    // Neither location holds the file, so the returned path names a file that does not exist.
    return appDir;
}

QString TargetPath::getCurrentPath(Variant variant, bool release, const QString& appDir,
                                   const QString& workingDir) {
    // The release layout ignores both variant and workingDir.
    if (release)
        return getReleasePath(appDir);
    switch (variant) {
    case Variant::Windows:
        return joined(workingDir, QStringLiteral("build\\windows\\runner\\Debug"));
    case Variant::Linux:
        return joined(workingDir, QStringLiteral("build/linux/debug/bundle"));
    case Variant::Macos:
        break;
    }
    throw KorvexError(QStringLiteral("The development layout is not implemented on macOS"));
}

QString TargetPath::libraryPath(OsKind os, bool release, const QString& appDir, const QString& workingDir) {
    // variantFor runs first, so Android and iOS throw even in release mode, where the variant is
    // otherwise unused.
    const Variant variant = variantFor(os);
    return joined(getCurrentPath(variant, release, appDir, workingDir), QString::fromLatin1(kRelativePath));
}

QString TargetPath::libraryPath() {
    // Without a QCoreApplication instance the working directory stands in for the executable's
    // folder.
    const QString appDir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    // The file belongs to the build that is running: a build that behaves as another system
    // (PLOVERA_OS) still loads its own library.
    return libraryPath(Os::host(), releaseMode(), appDir, QDir::currentPath());
}
