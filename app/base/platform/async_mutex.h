#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>

// Serialises asynchronous operations on the one user-interface thread: `lock()` completes when no
// other holder is inside; `unlock()` lets the next waiter in.
class AsyncMutex : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QCoro::Task<void> lock() {
        while (m_locked)
            co_await qCoro(this, &AsyncMutex::released);
        m_locked = true;
    }
    void unlock() {
        m_locked = false;
        emit released();
    }
    bool isLocked() const { return m_locked; }

Q_SIGNALS:
    void released();

private:
    bool m_locked = false;
};

// Holds an AsyncMutex until the scope ends.
class AsyncLockGuard {
public:
    explicit AsyncLockGuard(AsyncMutex& m) : m_m(m) {}
    ~AsyncLockGuard() { m_m.unlock(); }
    AsyncLockGuard(const AsyncLockGuard&) = delete;
    AsyncLockGuard& operator=(const AsyncLockGuard&) = delete;

private:
    AsyncMutex& m_m;
};
