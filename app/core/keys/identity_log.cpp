#include "identity_log.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcIdentity, "plovera.identity")

namespace IdentityLog {

namespace {

std::function<void(Level, const QString&)>& sink() {
    static std::function<void(Level, const QString&)> s;
    return s;
}

void write(Level level, const QString& text) {
    if (sink()) {
        sink()(level, text);
        return;
    }
    switch (level) {
    case Level::Info:
        qCInfo(lcIdentity).noquote() << text;
        break;
    case Level::Warning:
        qCWarning(lcIdentity).noquote() << text;
        break;
    case Level::Error:
        qCCritical(lcIdentity).noquote() << text;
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
