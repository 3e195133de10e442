/*
 * Lets coroutines sleep on a clock. sleep() makes an awaiter with an absolute deadline; awaiting
 * it either finishes at once or registers it in the clock's deadline-ordered set, and also in a
 * SleepScope when one is given. wakeDue resumes the due sleepers with true, while SleepScope::stop
 * and the clock's destructor resume theirs early with false. Every change to the set calls
 * sleepsChanged, which SystemClock uses to keep one single-shot timer on the earliest deadline.
 */
#include "app/base/platform/clock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>

SleepScope::~SleepScope() {
    stop();
}

void SleepScope::stop() {
    m_stopped = true;
    // Unlink every sleep before resuming any: a resumed sleeper may start new sleeps or free this
    // scope's owner.
    std::vector<ClockSleep*> sleeps;
    sleeps.swap(m_sleeps);
    for (ClockSleep* s : sleeps)
        s->detach();
    for (ClockSleep* s : sleeps)
        s->wake(false);
}

ClockSleep::ClockSleep(Clock* clock, qint64 deadline, SleepScope* scope)
    : m_clock(clock), m_deadline(deadline), m_scope(scope) {}

ClockSleep::ClockSleep(const ClockSleep& other)
    : m_clock(other.m_clock), m_deadline(other.m_deadline), m_scope(other.m_scope) {
    Q_ASSERT(!other.m_waiting);
}

ClockSleep::~ClockSleep() {
    // Only when the sleeper's frame is destroyed while it waits.
    if (m_waiting)
        detach();
}

bool ClockSleep::await_ready() noexcept {
    if ((m_scope && m_scope->stopped()) || m_clock->m_ending) {
        m_result = false;
        return true;
    }
    return m_deadline <= m_clock->nowMs();
}

void ClockSleep::await_suspend(std::coroutine_handle<> handle) {
    m_handle = handle;
    m_waiting = true;
    // The stored entry lets detach erase this sleeper alone, even when others share its deadline.
    m_entry = m_clock->m_sleeps.emplace(m_deadline, this);
    if (m_scope)
        m_scope->m_sleeps.push_back(this);
    m_clock->sleepsChanged();
}

void ClockSleep::detach() {
    if (!m_waiting)
        return;
    m_waiting = false;
    if (m_clock) {
        m_clock->m_sleeps.erase(m_entry);
        m_clock->sleepsChanged();
    }
    if (m_scope) {
        auto& list = m_scope->m_sleeps;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        m_scope = nullptr;
    }
}

void ClockSleep::wake(bool fullTime) {
    m_result = fullTime;
    // The coroutine resumes inside this call, so callers detach first; the resumed sleeper may
    // start new sleeps.
    m_handle.resume();
}

Clock::~Clock() {
    m_ending = true;
    while (!m_sleeps.empty()) {
        // This is always the first entry, since detach erased the one before. A sleeper resumed
        // here sees m_ending and finishes at once if it sleeps again.
        ClockSleep* s = m_sleeps.begin()->second;
        s->detach();
        s->wake(false);
    }
}

ClockSleep Clock::sleep(qint64 ms, SleepScope* scope) {
    // Negative waits count as zero: sleep(-5) at time 100 gives deadline 100, which is ready
    // without suspending.
    return ClockSleep(this, nowMs() + std::max<qint64>(ms, 0), scope);
}

std::optional<qint64> Clock::nextDeadline() const {
    if (m_sleeps.empty())
        return std::nullopt;
    return m_sleeps.begin()->first;
}

void Clock::wakeDue() {
    // nowMs is read again each round, so a sleeper that comes due while earlier ones run is woken
    // too.
    while (!m_sleeps.empty() && m_sleeps.begin()->first <= nowMs()) {
        ClockSleep* s = m_sleeps.begin()->second;
        s->detach();
        s->wake(true);
    }
}

qint64 SystemClock::nowMs() const {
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

void SystemClock::sleepsChanged() {
    const std::optional<qint64> next = nextDeadline();
    if (next == m_armedFor)
        return;
    m_armedFor = next;
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        connect(m_timer, &QTimer::timeout, this, [this] {
            m_armedFor.reset();
            wakeDue();
            sleepsChanged(); // a timer that fired a little early re-arms for the rest
        });
    }
    if (!next)
        m_timer->stop();
    else
        m_timer->start(std::chrono::milliseconds(std::max<qint64>(*next - nowMs(), 0)));
}
