#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QObject>

#include <coroutine>
#include <map>
#include <optional>
#include <vector>

class Clock;
class ClockSleep;
class QTimer;

// Ends the sleeps of one owner early. An owner (a request, a toaster, a polling loop) keeps one and
// passes it to `Clock::sleep`; `stop()` or the scope's destruction wakes every sleep started with it
// at once, and those sleeps answer false, so the sleeper ends without touching its owner.
class SleepScope {
public:
    SleepScope() = default;
    ~SleepScope();
    SleepScope(const SleepScope&) = delete;
    SleepScope& operator=(const SleepScope&) = delete;

    void stop();
    bool stopped() const { return m_stopped; }
    // How many sleeps wait on this scope.
    int sleeping() const { return int(m_sleeps.size()); }

private:
    friend class ClockSleep;
    bool m_stopped = false;
    std::vector<ClockSleep*> m_sleeps;
};

// The awaitable of `Clock::sleep`: answers true when the whole time passed, false when its scope
// stopped or its clock went away first. Sleepers are resumed directly by the clock (never through a
// queued signal), each exactly once.
class ClockSleep {
public:
    ClockSleep(Clock* clock, qint64 deadline, SleepScope* scope);
    ~ClockSleep();
    // Copied only before it waits (the compiler may copy the awaitable into the coroutine frame).
    ClockSleep(const ClockSleep& other);
    ClockSleep& operator=(const ClockSleep&) = delete;

    bool await_ready() noexcept;
    void await_suspend(std::coroutine_handle<> handle);
    bool await_resume() const noexcept { return m_result; }

private:
    friend class Clock;
    friend class SleepScope;
    // Unlinks the sleep from its clock and scope; the caller then resumes it.
    void detach();
    void wake(bool fullTime);

    Clock* m_clock;
    qint64 m_deadline;
    SleepScope* m_scope;
    std::coroutine_handle<> m_handle;
    std::multimap<qint64, ClockSleep*>::iterator m_entry;
    bool m_waiting = false;
    bool m_result = true;
};

// Time source for every timed rule of the program (overlay minimum times, retries, polling,
// time-outs). Tests inject a fake that advances on demand, so no test waits for real seconds.
class Clock : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Every sleep still waiting ends (answering false).
    ~Clock() override;

    // Milliseconds on a monotonic scale (only differences are meaningful).
    virtual qint64 nowMs() const = 0;
    // The local wall-clock time.
    virtual QDateTime now() const = 0;

    // Completes after `ms` milliseconds of this clock's time (at once for ms <= 0), or as soon as
    // `scope` stops. `co_await` answers whether the whole time passed.
    ClockSleep sleep(qint64 ms, SleepScope* scope = nullptr);

    // How many sleeps are waiting.
    int sleepers() const { return int(m_sleeps.size()); }

protected:
    // The earliest deadline of a waiting sleep.
    std::optional<qint64> nextDeadline() const;
    // Resumes every sleep whose deadline has come, earliest first.
    void wakeDue();
    // Called whenever the earliest deadline may have changed.
    virtual void sleepsChanged() {}

private:
    friend class ClockSleep;
    std::multimap<qint64, ClockSleep*> m_sleeps;
    bool m_ending = false;
};

// The real clock: the system's monotonic and wall clocks; one Qt timer armed for the earliest
// deadline wakes the sleepers.
class SystemClock : public Clock {
    Q_OBJECT
public:
    using Clock::Clock;
    qint64 nowMs() const override;
    QDateTime now() const override;

protected:
    void sleepsChanged() override;

private:
    QTimer* m_timer = nullptr;
    std::optional<qint64> m_armedFor;
};
