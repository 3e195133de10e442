#pragma once

#include <QString>

// The folders the program uses.
class Directories {
public:
    virtual ~Directories() = default;

    virtual QString temp() const = 0;
    // Per-user application data (the settings file, the application-support folder).
    virtual QString appSupport() const = 0;
    virtual QString documents() const = 0;
    // The user's configuration folder (XDG_CONFIG_HOME on Linux).
    virtual QString config() const = 0;
};

// The system's folders from QStandardPaths.
class SystemDirectories : public Directories {
public:
    QString temp() const override;
    QString appSupport() const override;
    QString documents() const override;
    QString config() const override;
};
