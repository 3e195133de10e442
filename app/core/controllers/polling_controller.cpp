#include "app/core/controllers/polling_controller.h"

#include "app/base/platform/platform.h"
#include "app/core/controllers/devices_controller.h"
#include "app/core/controllers/tunnel_deps.h"
#include "app/core/controllers/vpn_controller.h"

PollingController& PollingController::instance() {
    static PollingController* p = new PollingController();
    return *p;
}

void PollingController::startPolling() {
    tlog::debug(QStringLiteral("startPolling: start"));
    stopPolling();
    m_running = true;
    m_sleeps = std::make_unique<SleepScope>();
    loop(m_generation, m_sleeps.get()); // runs on its own until it is stopped
}

void PollingController::stopPolling() {
    tlog::debug(QStringLiteral("startPolling: stop"));
    // The sleeping loop wakes at once and ends; a tick already running finishes on its own.
    ++m_generation;
    m_running = false;
    m_sleeps.reset();
}

QCoro::Task<void> PollingController::loop(quint64 generation, SleepScope* scope) {
    for (;;) {
        const bool slept = co_await Platform::clock().sleep(intervalMs, scope);
        if (!slept || generation != m_generation)
            co_return;
        emit ticked();
        refresh(); // not awaited: ticks may overlap
        // A tick may stop or restart the polling (logout); the scope is then gone.
        if (generation != m_generation)
            co_return;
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
