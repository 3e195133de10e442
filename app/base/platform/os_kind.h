#pragma once

#include <QString>

// The operating system the program behaves as. Every per-system branch reads `Os::current()`,
// so tests on Linux can run the Windows, macOS, Android and iOS branches by injecting another value.
enum class OsKind { Windows, MacOS, Linux, Android, IOS };

namespace Os {

// The system of the running build: where its own files and folders are and which of the machine's
// facilities (commands, login items, the URL opener) exist. Never overridden.
OsKind host();
// The value every branch reads: the override when one is set, else the host.
OsKind current();
// Injects another system (tests, the local demo). Takes effect at once for every reader.
void setCurrent(OsKind os);
void resetCurrent();

// "windows", "macos", "linux", "android", "ios"
QString name(OsKind os);
// Parses a name as written by `name` (case-insensitive); answers false for anything else.
bool parse(const QString& text, OsKind* out);

inline bool isWindows() {
    return current() == OsKind::Windows;
}
inline bool isMacOS() {
    return current() == OsKind::MacOS;
}
inline bool isLinux() {
    return current() == OsKind::Linux;
}
inline bool isAndroid() {
    return current() == OsKind::Android;
}
inline bool isIOS() {
    return current() == OsKind::IOS;
}
// Windows, macOS and Linux use the desktop screens; Android and iOS the mobile ones.
inline bool isDesktop() {
    return isWindows() || isMacOS() || isLinux();
}
inline bool isMobile() {
    return isAndroid() || isIOS();
}

} // namespace Os
