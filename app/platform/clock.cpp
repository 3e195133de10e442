/*
 * Implements the real clock with a monotonic millisecond count, the local wall time, and a
 * coroutine sleep on a one-shot Qt timer.
 */
#include "app/platform/clock.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>

qint64 SystemClock::nowMs() const {
    // The static timer starts on the first call, so that call returns 0 and later ones count from
    // it.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTime();
}

QCoro::Task<void> SystemClock::sleep(qint64 ms) {
    if (ms <= 0)
        co_return;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(std::chrono::milliseconds(ms));
    co_await timer;
}
