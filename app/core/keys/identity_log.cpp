/*
 * Routes the key operations' log lines to an installed sink, or, when none is installed, to the
 * file logger method for the line's level.
 */
#include "identity_log.h"

#include "app/core/utils/file_logger.h"

namespace IdentityLog {

namespace {

std::function<void(Level, const QString&)>& sink() {
    static std::function<void(Level, const QString&)> s;
    return s;
}

void write(Level level, const QString& text) {
    // An installed sink takes every line and the file log gets none. Setting an empty function
    // restores the file log.
    if (sink()) {
        sink()(level, text);
        return;
    }
    switch (level) {
    case Level::Info:
        fLogger().i(text);
        break;
    case Level::Warning:
        fLogger().w(text);
        break;
    case Level::Error:
        fLogger().e(text);
        break;
    }
}

} // namespace

void info(const QString& text) {
    write(Level::Info, text);
}
void warning(const QString& text) {
    write(Level::Warning, text);
}
void error(const QString& text) {
    write(Level::Error, text);
}

void setSink(std::function<void(Level, const QString&)> s) {
    sink() = std::move(s);
}

} // namespace IdentityLog
