#pragma once

#include "app/platform/clock.h"

#include <QCoreApplication>
#include <QCoroSignal>

#include <map>

// A clock that stands still until the test advances it. Sleepers wake in deadline order, each at
// its own deadline, and posted events run between wake-ups so chained steps behave as in real time.
class FakeClock : public Clock {
    Q_OBJECT
public:
    explicit FakeClock(QDateTime base = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6)))
        : m_base(std::move(base)) {}

    qint64 nowMs() const override { return m_ms; }
    QDateTime now() const override { return m_base.addMSecs(m_ms); }

    QCoro::Task<void> sleep(qint64 ms) override {
        const qint64 deadline = m_ms + std::max<qint64>(ms, 0);
        auto it = m_deadlines.insert({deadline, 0});
        while (m_ms < deadline)
            co_await qCoro(this, &FakeClock::advanced);
        m_deadlines.erase(it);
    }

    // Moves time forward by `ms`, waking every sleeper whose deadline falls inside.
    void advance(qint64 ms) {
        const qint64 target = m_ms + ms;
        for (;;) {
            QCoreApplication::processEvents();
            auto next = m_deadlines.upper_bound(m_ms);
            if (next == m_deadlines.end() || next->first > target)
                break;
            m_ms = next->first;
            emit advanced();
        }
        m_ms = target;
        emit advanced();
        QCoreApplication::processEvents();
    }

    // How many sleeps are pending.
    int sleepers() const { return int(m_deadlines.size()); }

Q_SIGNALS:
    void advanced();

private:
    QDateTime m_base;
    qint64 m_ms = 0;
    std::multimap<qint64, int> m_deadlines;
};
