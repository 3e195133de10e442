#pragma once

#include <QCoroTask>
#include <QObject>

#include "app/base/platform/clock.h"

#include <memory>

// The 60-second refresh: one process-wide instance holding at most one periodic timer on the
// program's clock. Ticks are not serialised: a tick that runs long overlaps the next one.
class PollingController : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 intervalMs = 60000;

    static PollingController& instance();

    // Cancels a running timer and starts a new one; the first tick comes 60 seconds later.
    Q_INVOKABLE void startPolling();
    Q_INVOKABLE void stopPolling();
    bool isPolling() const { return m_running; }

    // One tick's refresh: the Vrek sync (not awaited), the device update, the home list, the
    // tunnel re-send. Errors are written to the debug output; the timer keeps running.
    static QCoro::Task<void> refresh();

Q_SIGNALS:
    void ticked();

private:
    PollingController() = default;
    QCoro::Task<void> loop(quint64 generation, SleepScope* scope);

    quint64 m_generation = 0;
    // The running loop's sleeps; stopping wakes the loop at once and it ends.
    std::unique_ptr<SleepScope> m_sleeps;
    bool m_running = false;
};
