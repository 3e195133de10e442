/*
 * Registers the program to start at user login in each desktop system's own way. Linux uses an XDG
 * autostart .desktop file, macOS a LaunchAgents property list, and Windows a value under the
 * user's Run registry key. Each backend builds its command from the stored name, path and
 * arguments, and refuses to enable without a name and path. It reports success as a bool, and
 * isEnabled only checks that the file or value exists. makeLaunchAtLogin picks the backend, and
 * phones get none.
 */
#include "app/base/platform/launch_at_login.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Desktop-entry Exec quoting: an argument with reserved characters is put in double quotes, inside
// which '"', '`', '$' and '\' are escaped; a literal '%' is written as "%%" in every case.
QString quoteExecArgument(QString arg) {
    // '%' is doubled whether or not the argument is quoted; for example, 50% becomes 50%% and,
    // with no reserved character, stays unquoted.
    arg.replace(QLatin1Char('%'), QStringLiteral("%%"));
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument is quoted so it stays a separate, empty argument.
    bool needsQuotes = arg.isEmpty();
    for (QChar c : arg)
        if (reserved.contains(c))
            needsQuotes = true;
    if (!needsQuotes)
        return arg;
    QString out = QStringLiteral("\"");
    // For example, my app becomes "my app", and a$b becomes "a\$b".
    for (QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

// Desktop-entry string values cannot hold line breaks.
QString singleLine(QString s) {
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return s;
}

bool writeFile(const QString& path, const QByteArray& content) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QSaveFile replaces the target only on commit, so a failed write leaves any previous entry
    // untouched.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(content);
    return f.commit();
}

bool removeFile(const QString& path) {
    // A file that is already gone counts as removed, so disable succeeds when nothing was enabled.
    return !QFile::exists(path) || QFile::remove(path);
}

// An application name as a file name: path separators and leading dots cannot escape the folder.
QString fileStem(const QString& appName) {
    QString s = appName;
    s.replace(QLatin1Char('/'), QLatin1Char('_'));
    s.replace(QLatin1Char('\\'), QLatin1Char('_'));
    // For example, ../x becomes .._x and then _x; a name made only of dots falls back to "app".
    while (s.startsWith(QLatin1Char('.')))
        s.remove(0, 1);
    return s.isEmpty() ? QStringLiteral("app") : s;
}

QString xmlEscape(QString s) {
    // '&' is replaced first so the entities added for '<' and '>' are not escaped again.
    s.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    s.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    s.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return s;
}

} // namespace

// ---- Linux

XdgLaunchAtLogin::XdgLaunchAtLogin(QString configDir) : m_configDir(std::move(configDir)) {}

QString XdgLaunchAtLogin::entryPath() const {
    return QDir(m_configDir)
        .filePath(QStringLiteral("autostart/") + fileStem(m_appName) + QStringLiteral(".desktop"));
}

QString XdgLaunchAtLogin::execLine(const QString& program, const QStringList& arguments) {
    QStringList parts{quoteExecArgument(program)};
    for (const QString& a : arguments)
        parts << quoteExecArgument(a);
    return parts.join(QLatin1Char(' '));
}

bool XdgLaunchAtLogin::enable() {
    if (m_appName.isEmpty() || m_appPath.isEmpty())
        return false;
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n"
                                        "X-GNOME-Autostart-enabled=true\nHidden=false\nNoDisplay=false\n")
                             .arg(singleLine(m_appName), singleLine(execLine(m_appPath, m_arguments)));
    return writeFile(entryPath(), text.toUtf8());
}

bool XdgLaunchAtLogin::disable() {
    return !m_appName.isEmpty() && removeFile(entryPath());
}

bool XdgLaunchAtLogin::isEnabled() const {
    return !m_appName.isEmpty() && QFile::exists(entryPath());
}

// ---- macOS

MacLaunchAgent::MacLaunchAgent(QString homeDir) : m_homeDir(std::move(homeDir)) {}

QString MacLaunchAgent::agentPath() const {
    return QDir(m_homeDir).filePath(QStringLiteral("Library/LaunchAgents/") + fileStem(m_appName) +
                                    QStringLiteral(".plist"));
}

bool MacLaunchAgent::enable() {
    if (m_appName.isEmpty() || m_appPath.isEmpty())
        return false;
    // The program path is the first ProgramArguments item, and each argument is its own string, so
    // no shell quoting is needed.
    QString args = QStringLiteral("        <string>%1</string>\n").arg(xmlEscape(m_appPath));
    for (const QString& a : m_arguments)
        args += QStringLiteral("        <string>%1</string>\n").arg(xmlEscape(a));
    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                        "<plist version=\"1.0\">\n<dict>\n"
                                        "    <key>Label</key>\n    <string>%1</string>\n"
                                        "    <key>ProgramArguments</key>\n    <array>\n%2    </array>\n"
                                        "    <key>RunAtLoad</key>\n    <true/>\n</dict>\n</plist>\n")
                             .arg(xmlEscape(m_appName), args);
    return writeFile(agentPath(), text.toUtf8());
}

bool MacLaunchAgent::disable() {
    return !m_appName.isEmpty() && removeFile(agentPath());
}

bool MacLaunchAgent::isEnabled() const {
    return !m_appName.isEmpty() && QFile::exists(agentPath());
}

// ---- Windows

WindowsRunKey::WindowsRunKey()
    : WindowsRunKey(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                    QSettings::NativeFormat) {}

WindowsRunKey::WindowsRunKey(const QString& path, QSettings::Format format)
    : m_path(path), m_format(format) {}

QString WindowsRunKey::command() const {
    // For example, path C:/A B/app.exe with argument --min gives "C:\A B\app.exe" --min.
    QStringList parts{QLatin1Char('"') + QDir::toNativeSeparators(m_appPath) + QLatin1Char('"')};
    for (const QString& a : m_arguments)
        parts << (a.contains(QLatin1Char(' ')) ? QLatin1Char('"') + a + QLatin1Char('"') : a);
    return parts.join(QLatin1Char(' '));
}

bool WindowsRunKey::enable() {
    if (m_appName.isEmpty() || m_appPath.isEmpty())
        return false;
    QSettings key(m_path, m_format);
    key.setValue(m_appName, command());
    key.sync();
    // sync writes the value out so that status reflects the write itself.
    return key.status() == QSettings::NoError;
}

bool WindowsRunKey::disable() {
    if (m_appName.isEmpty())
        return false;
    QSettings key(m_path, m_format);
    key.remove(m_appName);
    key.sync();
    return key.status() == QSettings::NoError;
}

bool WindowsRunKey::isEnabled() const {
    if (m_appName.isEmpty())
        return false;
    // Only the presence of a value under the name counts, not whether it matches the current
    // command.
    return QSettings(m_path, m_format).contains(m_appName);
}

std::unique_ptr<LaunchAtLogin> makeLaunchAtLogin(OsKind os) {
    switch (os) {
    case OsKind::Linux:
        return std::make_unique<XdgLaunchAtLogin>(
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    case OsKind::MacOS:
        return std::make_unique<MacLaunchAgent>(QDir::homePath());
    case OsKind::Windows:
        return std::make_unique<WindowsRunKey>();
    case OsKind::Android:
    case OsKind::IOS:
        break;
    }
    // Android and iOS get no backend, so callers receive null and must check it.
    return nullptr;
}
