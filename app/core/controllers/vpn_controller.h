#pragma once

#include "app/base/platform/clock.h"
#include "korvex/models/connect_onfig.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

class TunnelRoad;
class EngineRoad;
class NativeRoad;

// The tunnel state the home screens show, and the connect and disconnect of the tunnel. The state
// is one value; the views read it as two flags (connected, connectting): (false, false)
// disconnected, (false, true) connecting, (true, false) connected, (true, true) disconnecting.
// The steps run on one of two roads (`TunnelRoad`): the engine-and-proxy road of Windows and
// macOS, and the native road of Android, iOS and Linux.
class VpnController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(bool connectting READ connectting NOTIFY connecttingChanged)
    Q_PROPERTY(QString statusText READ getConnectStatusText NOTIFY statusChanged)
    Q_PROPERTY(QString statusImage READ getConnectStatusImage NOTIFY statusChanged)

public:
    enum class State { Disconnected, Connecting, Connected, Disconnecting };
    Q_ENUM(State)

    explicit VpnController(QObject* parent = nullptr);
    ~VpnController() override;

    // The instance the screens share (created at first use), and the separate one that only
    // logout uses to close the tunnel.
    static VpnController& shared();
    // The instance registered by the screens' controller registry (not owned); none: the
    // process-wide fallback instance.
    static void setShared(VpnController* controller);
    static VpnController& defaultVpnCtrl();

    State state() const { return m_state; }
    bool connected() const { return m_state == State::Connected || m_state == State::Disconnecting; }
    bool connectting() const { return m_state == State::Connecting || m_state == State::Disconnecting; }
    QStringList addedExcludeRoutes() const { return m_addedExcludeRoutes; }

    Q_INVOKABLE QString getConnectStatusText() const;
    Q_INVOKABLE QString getConnectStatusImage() const;
    // A value of the native side's tunnel-state stream: 2 connected, 4 disconnected, any other
    // value connecting.
    void applyNativeState(int state);

    // The connect button on Windows and macOS: connects when disconnected, disconnects when
    // connected, ignored while an operation runs.
    QCoro::Task<void> controlVPNForWinAndMacHelper();
    // The same toggle on Android, iOS and Linux.
    QCoro::Task<void> controlVPN();
    // The toggle of the current system, for the views.
    Q_INVOKABLE void toggle();
    QCoro::Task<void> disconnect();
    // The 60-second re-send while connected.
    QCoro::Task<void> updateTun();
    QCoro::Task<bool> updateSdkTun();
    QCoro::Task<void> updateNativeTun();

    // The engine set-up sequence shared by all connects.
    QCoro::Task<bool> vpnHandler(int fd);
    QCoro::Task<bool> wgInit(int fd);
    QCoro::Task<bool> wgStart();
    QCoro::Task<bool> wgSetRouters();
    QCoro::Task<bool> wgClose();

    static QCoro::Task<std::optional<ConnectConfig>> assembleConnectConfig();
    // iOS and macOS: the upstream resolvers and the relay nodes as host routes; empty elsewhere.
    static QCoro::Task<QStringList> getExcludeRoutes();
    QCoro::Task<bool> addExcludeRoutes();
    QCoro::Task<bool> delExcludeRoutes();

    // Writes the connected flag into the own device record and refreshes the home list.
    QCoro::Task<void> updateLoaclStatus();

    // The system proxy step run 1 second after a Windows or macOS connect.
    static QCoro::Task<void> configureProxy();
    // Sets the Internet Settings value ProxyServer to `value` ("socks=localhost:1055", or that and
    // the HTTP proxy in one value).
    static QCoro::Task<bool> setProxyServer(QString value);
    static QCoro::Task<bool> setProxyEnable();

    // Logout's tunnel stop with the engine port and auth key from before the wipe: Windows and
    // macOS close the engine's tunnel, the other systems the native side's. Never fails.
    static QCoro::Task<void> stopTunnelForLogout(int port, QString authKey);

Q_SIGNALS:
    void connectedChanged();
    void connecttingChanged();
    void statusChanged();

private:
    friend class TunnelRoad;
    void setState(State state);
    // The road of the current system.
    TunnelRoad& road();
    static QCoro::Task<void> addOneRoute(QPointer<VpnController> self, QString gateway, QString route,
                                         std::shared_ptr<bool> anyOk);

    State m_state = State::Disconnected;
    QStringList m_addedExcludeRoutes;
    // The delayed proxy set-up after a connect ends with the controller.
    SleepScope m_sleeps;
    std::unique_ptr<EngineRoad> m_engineRoad;
    std::unique_ptr<NativeRoad> m_nativeRoad;
};
