#include "app/core/controllers/polling_controller.h"

#include "app/core/controllers/devices_controller.h"
#include "app/core/controllers/tunnel_deps.h"
#include "app/core/controllers/vpn_controller.h"
#include "app/platform/platform.h"

PollingController& PollingController::instance() {
    static PollingController* p = new PollingController();
    return *p;
}

void PollingController::startPolling() {
    tlog::debug(QStringLiteral("startPolling: start"));
    stopPolling();
    m_running = true;
    loop(m_generation); // runs on its own until the generation changes
}

void PollingController::stopPolling() {
    tlog::debug(QStringLiteral("startPolling: stop"));
    // A sleeping loop of an older generation ends when it wakes.
    ++m_generation;
    m_running = false;
}

QCoro::Task<void> PollingController::loop(quint64 generation) {
    for (;;) {
        co_await Platform::clock().sleep(intervalMs);
        if (generation != m_generation)
            co_return;
        emit ticked();
        refresh(); // not awaited: ticks may overlap
    }
}

QCoro::Task<void> PollingController::refresh() {
    try {
        TunnelDeps::hooks().startVrekSync();
        co_await DevicesController::updateDevices();
        TunnelDeps::hooks().refreshHomeDeviceList();
        co_await VpnController::shared().updateTun();
        tlog::debug(QStringLiteral("startPolling: end"));
    } catch (const std::exception& e) {
        tlog::debug(QStringLiteral("startPolling error: ") + QString::fromUtf8(e.what()));
    }
}
