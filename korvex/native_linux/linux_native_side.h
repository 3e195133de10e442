#pragma once

#include "korvex/bridge/binary_messenger.h"
#include "korvex/bridge/engine_library.h"
#include "korvex/bridge/method_channel.h"
#include "tun_device.h"

#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// The native side of the channel "korvex" on Linux, in the application's own process. It answers
// "initialize", "connect", "getFd", "disconnect", "getLogFile", "newEngine" and "registerDevice"
// (the last two through the engine library) and reports the tunnel state with "onStateChange"
// (2 once the tunnel is up, 4 once it is down). Every other method is not implemented. Taking the
// tunnel down also closes the engine's tunnel (its local API's "/close", with the port and key it
// was started with), so that the engine tells the center the device went offline, whoever asked
// for the disconnect (the connect toggle or a logout). That request carries the engine's auth key:
// it goes over the application's engine client, which sends nothing to a listener of another user.
class HttpClient;

class LinuxNativeSide {
public:
    struct Options {
        std::shared_ptr<TunDevice> tun;
        std::function<EngineLibrary&()> engineLibrary;
        // The folder of the engine log "brevox.txt".
        QString logDir;
    };
    static Options defaultOptions();

    LinuxNativeSide(BinaryMessenger* messenger, Options options = defaultOptions());
    virtual ~LinuxNativeSide();

    // Registers the handler on the messenger.
    void install();
    void uninstall();

    // The application's one call at start-up: on Linux, registers the process-wide native side
    // on the host messenger (elsewhere it does nothing and answers false). `tun` replaces the
    // system's tunnel device (a process that may not open one: the end-to-end test's devices).
    static bool installOnHost(std::shared_ptr<TunDevice> tun = {});

    int fd() const { return m_fd; }
    std::optional<QVariantMap> config() const { return m_config; }
    QString logFile() const;

protected:
    // Answers one call; a native side of another system extends it with its own methods.
    virtual QCoro::Task<QVariant> handle(MethodCall call);
    QCoro::Task<void> notifyState(int state);
    int openTunnel();
    void closeTunnel();
    // GET "/close" on the engine this side started; nothing when none was started.
    QCoro::Task<void> closeEngineTunnel();
    void setConfig(QVariantMap config) { m_config = std::move(config); }
    const MethodChannel& channel() const { return m_channel; }

private:
    MethodChannel m_channel;
    Options m_options;
    int m_fd = 0;
    std::optional<QVariantMap> m_config;
    // The local API of the engine started through "newEngine" (the key stays in memory only).
    struct EngineApi {
        int port = 0;
        QString authKey;
    };
    std::optional<EngineApi> m_engine;
    // Made when the tunnel is first closed: the process starts without the network stack.
    std::unique_ptr<HttpClient> m_http;
};
