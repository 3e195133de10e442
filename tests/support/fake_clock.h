#pragma once

#include "app/base/platform/clock.h"

#include <QCoreApplication>

// A clock that stands still until the test advances it. Sleepers wake in deadline order, each at
// its own deadline, resumed directly by `advance`; posted events run between wake-ups so chained
// steps behave as in real time.
class FakeClock : public Clock {
    Q_OBJECT
public:
    explicit FakeClock(QDateTime base = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6)))
        : m_base(std::move(base)) {}

    qint64 nowMs() const override { return m_ms; }
    QDateTime now() const override { return m_base.addMSecs(m_ms); }

    // Moves time forward by `ms`, waking every sleeper whose deadline falls inside.
    void advance(qint64 ms) {
        const qint64 target = m_ms + ms;
        for (;;) {
            QCoreApplication::processEvents();
            const std::optional<qint64> next = nextDeadline();
            if (!next || *next > target)
                break;
            m_ms = std::max(m_ms, *next);
            wakeDue();
        }
        m_ms = target;
        wakeDue();
        QCoreApplication::processEvents();
    }

private:
    QDateTime m_base;
    qint64 m_ms = 0;
};
