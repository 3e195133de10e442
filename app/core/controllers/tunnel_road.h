#pragma once

#include "app/core/controllers/vpn_controller.h"

#include <QCoroTask>

// One way of opening, closing and keeping up the tunnel, behind `VpnController`'s toggle: the
// controller guards the toggle and keeps the state, the road runs the steps of its systems.
class TunnelRoad {
public:
    explicit TunnelRoad(VpnController& vpn) : m_vpn(vpn) {}
    virtual ~TunnelRoad() = default;
    TunnelRoad(const TunnelRoad&) = delete;
    TunnelRoad& operator=(const TunnelRoad&) = delete;

    // The connect, from a disconnected state; every failure ends in a disconnect.
    virtual QCoro::Task<void> open() = 0;
    // The disconnect's steps after its start (the state is connecting or disconnecting); errors
    // reach the caller.
    virtual QCoro::Task<void> close() = 0;
    // What is closed on this road when `close` raised.
    virtual QCoro::Task<void> closeAfterError() = 0;
    // The periodic re-send while connected.
    virtual QCoro::Task<void> refresh() = 0;

protected:
    void setState(VpnController::State state) { m_vpn.setState(state); }
    SleepScope* sleeps() { return &m_vpn.m_sleeps; }
    VpnController& m_vpn;
};

// Windows and macOS: the engine opens the tunnel device and gets DNS and routes from the
// application (macOS also through its privileged helper and host routes); the system proxy points
// at the engine's local proxies.
class EngineRoad : public TunnelRoad {
public:
    using TunnelRoad::TunnelRoad;
    QCoro::Task<void> open() override;
    QCoro::Task<void> close() override;
    QCoro::Task<void> closeAfterError() override;
    QCoro::Task<void> refresh() override;
    // DNS, then the routes when DNS was sent; true when both were (true at once when not connected).
    QCoro::Task<bool> resend();
};

// Android and Linux: the native side opens the tunnel device and hands its descriptor to the
// engine; iOS: the engine start brings the tunnel up.
class NativeRoad : public TunnelRoad {
public:
    using TunnelRoad::TunnelRoad;
    QCoro::Task<void> open() override;
    QCoro::Task<void> close() override;
    QCoro::Task<void> closeAfterError() override;
    QCoro::Task<void> refresh() override;
    // Android and iOS: the tunnel configuration applied again through the native side.
    QCoro::Task<void> reapply();
};
