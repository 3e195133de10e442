#pragma once

#include "app/base/platform/os_kind.h"

#include <QString>

// Where the engine library file lies. The file is "brevox.dll" at the same relative path below the
// application's asset directory on every system; only Windows, Linux and macOS ship it.
class TargetPath {
public:
    enum class Variant { Windows, Linux, Macos };

    static constexpr const char* kRelativePath = "packages/korvex/assets/brevox.dll";
    // The installed application's private folder, relative to the executable's folder.
    static constexpr const char* kInstalledPath = "../lib/plovera";
    static constexpr const char* kUnsupportedPlatform = "The version lib doesn't support the platform";

    // Throws KorvexError("The version lib doesn't support the platform") on Android and iOS.
    static Variant variantFor(OsKind os);

    // Whether this build uses the shipped (release) layout; development builds use the layout of
    // the development tree below the working directory. Tests may switch it.
    static bool releaseMode();
    static void setReleaseMode(bool release);
    static void resetReleaseMode();

    // The release base directory: the application's asset directory. That is the directory of the
    // application executable (`appDir`) when the file lies below it (the build tree), else the
    // installed application's private folder `appDir`/../lib/plovera when it lies there, else
    // `appDir` (where the loader then reports the missing file).
    static QString getReleasePath(const QString& appDir);

    // The base directory for the system: the release path in a release build; in a development build
    // "build\windows\runner\Debug" (Windows) or "build/linux/debug/bundle" (Linux) below
    // `workingDir`. macOS has no development layout (throws KorvexError).
    static QString getCurrentPath(Variant variant, bool release, const QString& appDir,
                                  const QString& workingDir);

    // The full path of the library file of the running build (the host system, whatever system the
    // program behaves as), from the application's directory and the process's working directory.
    static QString libraryPath();
    // The same for explicit inputs (tests).
    static QString libraryPath(OsKind os, bool release, const QString& appDir, const QString& workingDir);
};
