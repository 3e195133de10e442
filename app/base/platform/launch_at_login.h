#pragma once

#include "app/base/platform/os_kind.h"

#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>

// Starting the application when the user logs in. `setup` names the application and its executable
// (start-up); the general settings switch the entry on and off.
class LaunchAtLogin {
public:
    virtual ~LaunchAtLogin() = default;

    void setup(const QString& appName, const QString& appPath, const QStringList& arguments = {}) {
        m_appName = appName;
        m_appPath = appPath;
        m_arguments = arguments;
    }
    QString appName() const { return m_appName; }
    QString appPath() const { return m_appPath; }
    QStringList arguments() const { return m_arguments; }

    // Answer whether the change was made; false before `setup`.
    virtual bool enable() = 0;
    virtual bool disable() = 0;
    virtual bool isEnabled() const = 0;

protected:
    QString m_appName;
    QString m_appPath;
    QStringList m_arguments;
};

// Linux: an XDG autostart entry "<configDir>/autostart/<appName>.desktop".
class XdgLaunchAtLogin : public LaunchAtLogin {
public:
    explicit XdgLaunchAtLogin(QString configDir);
    bool enable() override;
    bool disable() override;
    bool isEnabled() const override;
    QString entryPath() const;
    // The Exec line's value: the program and arguments quoted per the desktop-entry rules.
    static QString execLine(const QString& program, const QStringList& arguments);

private:
    QString m_configDir;
};

// macOS: a launch agent "<home>/Library/LaunchAgents/<appName>.plist" that runs at load.
class MacLaunchAgent : public LaunchAtLogin {
public:
    explicit MacLaunchAgent(QString homeDir);
    bool enable() override;
    bool disable() override;
    bool isEnabled() const override;
    QString agentPath() const;

private:
    QString m_homeDir;
};

// Windows: a value named after the application under the user's "Run" registry key.
class WindowsRunKey : public LaunchAtLogin {
public:
    // The real key; tests pass an INI file instead.
    WindowsRunKey();
    WindowsRunKey(const QString& path, QSettings::Format format);
    bool enable() override;
    bool disable() override;
    bool isEnabled() const override;
    // The command the key holds: the quoted executable and its arguments.
    QString command() const;

private:
    QString m_path;
    QSettings::Format m_format;
};

// The facility of the given system; none on Android and iOS, which have no such facility.
std::unique_ptr<LaunchAtLogin> makeLaunchAtLogin(OsKind os);
