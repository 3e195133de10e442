#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QObject>

// Time source for every timed rule of the program (overlay minimum times, retries, polling).
// Tests inject a fake that advances on demand, so no test waits for real seconds.
class Clock : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Milliseconds on a monotonic scale (only differences are meaningful).
    virtual qint64 nowMs() const = 0;
    // The local wall-clock time.
    virtual QDateTime now() const = 0;
    // Completes after `ms` milliseconds of this clock's time (at once for ms <= 0).
    virtual QCoro::Task<void> sleep(qint64 ms) = 0;
};

// The real clock: the system's monotonic and wall clocks, Qt timers for sleeping.
class SystemClock : public Clock {
    Q_OBJECT
public:
    using Clock::Clock;
    qint64 nowMs() const override;
    QDateTime now() const override;
    QCoro::Task<void> sleep(qint64 ms) override;
};
