/*
 * Keeps a process-wide override of the system kind in one atomic int, where -1 means none, so
 * current() reads it without a lock and falls back to the compile-time host(); name and parse turn
 * kinds into lower-case text and back.
 */
#include "app/base/platform/os_kind.h"

#include <atomic>

namespace {
std::atomic<int> g_override{-1};
}

namespace Os {

OsKind host() {
#if defined(Q_OS_WIN)
    return OsKind::Windows;
#elif defined(Q_OS_IOS)
    return OsKind::IOS;
#elif defined(Q_OS_MACOS)
    return OsKind::MacOS;
#elif defined(Q_OS_ANDROID)
    return OsKind::Android;
#else
    return OsKind::Linux;
#endif
}

OsKind current() {
    const int v = g_override.load(std::memory_order_relaxed);
    return v < 0 ? host() : static_cast<OsKind>(v);
}

void setCurrent(OsKind os) {
    g_override.store(static_cast<int>(os), std::memory_order_relaxed);
}

void resetCurrent() {
    g_override.store(-1, std::memory_order_relaxed);
}

QString name(OsKind os) {
    switch (os) {
    case OsKind::Windows:
        return QStringLiteral("windows");
    case OsKind::MacOS:
        return QStringLiteral("macos");
    case OsKind::Linux:
        return QStringLiteral("linux");
    case OsKind::Android:
        return QStringLiteral("android");
    case OsKind::IOS:
        return QStringLiteral("ios");
    }
    return QStringLiteral("linux");
}

bool parse(const QString& text, OsKind* out) {
    // Trimming and lower-casing lets " MacOS " match "macos".
    const QString t = text.trimmed().toLower();
    for (OsKind os : {OsKind::Windows, OsKind::MacOS, OsKind::Linux, OsKind::Android, OsKind::IOS}) {
        if (t == name(os)) {
            // A null out only tests whether the text is a known name.
            if (out)
                *out = os;
            return true;
        }
    }
    return false;
}

} // namespace Os
