#pragma once

#include "app/base/platform/os_kind.h"
#include "app/base/platform/process_runner.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>

// The system proxy facility: points the system's proxy settings at a local proxy and clears them
// again. Every implementation runs programs with fixed argument lists through the process runner;
// a failed or missing program answers false, never throws.
class SystemProxy {
public:
    virtual ~SystemProxy() = default;
    virtual QCoro::Task<bool> setSocksProxy(QString host, int port) = 0;
    virtual QCoro::Task<bool> setHttpProxy(QString host, int port) = 0;
    virtual QCoro::Task<bool> clearProxy() = 0;
};

// Windows: the current user's Internet Settings values, through "reg".
class WindowsSystemProxy : public SystemProxy {
public:
    explicit WindowsSystemProxy(std::shared_ptr<ProcessRunner> runner) : m_runner(std::move(runner)) {}
    QCoro::Task<bool> setSocksProxy(QString host, int port) override;
    QCoro::Task<bool> setHttpProxy(QString host, int port) override;
    QCoro::Task<bool> clearProxy() override;

    static const QString internetSettingsKey;
    // The arguments of "reg" that sets one Internet Settings value (`type` empty: the default type).
    static QStringList regAddArguments(const QString& name, const QString& type, const QString& value);

private:
    QCoro::Task<bool> reg(QStringList args);
    std::shared_ptr<ProcessRunner> m_runner;
};

// macOS: every enabled network service, through "networksetup".
class MacSystemProxy : public SystemProxy {
public:
    explicit MacSystemProxy(std::shared_ptr<ProcessRunner> runner) : m_runner(std::move(runner)) {}
    QCoro::Task<bool> setSocksProxy(QString host, int port) override;
    QCoro::Task<bool> setHttpProxy(QString host, int port) override;
    QCoro::Task<bool> clearProxy() override;

private:
    QCoro::Task<QStringList> services();
    QCoro::Task<bool> forEachService(QString option, QStringList tail);
    std::shared_ptr<ProcessRunner> m_runner;
};

// Linux: the desktop's proxy settings, through "gsettings".
class LinuxSystemProxy : public SystemProxy {
public:
    explicit LinuxSystemProxy(std::shared_ptr<ProcessRunner> runner) : m_runner(std::move(runner)) {}
    QCoro::Task<bool> setSocksProxy(QString host, int port) override;
    QCoro::Task<bool> setHttpProxy(QString host, int port) override;
    QCoro::Task<bool> clearProxy() override;

private:
    QCoro::Task<bool> gset(QStringList args);
    std::shared_ptr<ProcessRunner> m_runner;
};

// The implementation for `os` (none on Android and iOS, which have no system proxy to set).
std::unique_ptr<SystemProxy> makeSystemProxy(OsKind os, std::shared_ptr<ProcessRunner> runner);

// Picks the implementation of `Os::current()` at each call, over the platform's process runner.
// Android and iOS answer false.
class CurrentSystemProxy : public SystemProxy {
public:
    QCoro::Task<bool> setSocksProxy(QString host, int port) override;
    QCoro::Task<bool> setHttpProxy(QString host, int port) override;
    QCoro::Task<bool> clearProxy() override;
};
