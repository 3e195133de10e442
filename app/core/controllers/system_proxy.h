#pragma once

#include "app/core/controllers/tunnel_deps.h"

// The system proxy facility: points the system's proxy settings at the engine's local proxies and
// clears them again. Every implementation runs programs with fixed argument lists.
class SystemProxy {
public:
    virtual ~SystemProxy() = default;
    virtual QCoro::Task<bool> setSocksProxy(QString host, int port) = 0;
    virtual QCoro::Task<bool> setHttpProxy(QString host, int port) = 0;
    virtual QCoro::Task<bool> clearProxy() = 0;
};

// Windows: the Internet Settings values of the current user, through "reg".
class WindowsSystemProxy : public SystemProxy {
public:
    explicit WindowsSystemProxy(CommandRunner& runner) : m_runner(runner) {}
    QCoro::Task<bool> setSocksProxy(QString host, int port) override;
    QCoro::Task<bool> setHttpProxy(QString host, int port) override;
    QCoro::Task<bool> clearProxy() override;

    static const QString internetSettingsKey;

private:
    QCoro::Task<bool> reg(QStringList args);
    CommandRunner& m_runner;
};

// macOS: every network service, through "networksetup".
class MacSystemProxy : public SystemProxy {
public:
    explicit MacSystemProxy(CommandRunner& runner) : m_runner(runner) {}
    QCoro::Task<bool> setSocksProxy(QString host, int port) override;
    QCoro::Task<bool> setHttpProxy(QString host, int port) override;
    QCoro::Task<bool> clearProxy() override;

private:
    QCoro::Task<QStringList> services();
    QCoro::Task<bool> forEachService(QString option, QStringList tail);
    CommandRunner& m_runner;
};

// Linux: the desktop's proxy settings, through "gsettings".
class LinuxSystemProxy : public SystemProxy {
public:
    explicit LinuxSystemProxy(CommandRunner& runner) : m_runner(runner) {}
    QCoro::Task<bool> setSocksProxy(QString host, int port) override;
    QCoro::Task<bool> setHttpProxy(QString host, int port) override;
    QCoro::Task<bool> clearProxy() override;

private:
    QCoro::Task<bool> gset(QStringList args);
    CommandRunner& m_runner;
};

// Picks the implementation of `Os::current()` at each call, over `TunnelDeps::runner()`.
// Android and iOS have no system proxy to set: they answer false.
class CurrentSystemProxy : public SystemProxy {
public:
    QCoro::Task<bool> setSocksProxy(QString host, int port) override;
    QCoro::Task<bool> setHttpProxy(QString host, int port) override;
    QCoro::Task<bool> clearProxy() override;

private:
    std::unique_ptr<SystemProxy> make();
};
