#pragma once

#include <QMetaObject>
#include <QObject>

#include <coroutine>
#include <deque>

// Serialises asynchronous operations on the one user-interface thread: `co_await lock()` completes
// when no other holder is inside; `unlock()` hands the lock to the next waiter in order.
//
// A waiter is resumed from the event loop (never inside the caller of `unlock()`), exactly once:
// the lock passes to it directly, so no signal is fired twice at one waiter (QCoro's signal
// awaiter is delivered queued, and a second delivery would reach a waiter that has gone).
class AsyncMutex : public QObject {
public:
    using QObject::QObject;

    class LockAwaiter {
    public:
        explicit LockAwaiter(AsyncMutex& m) : m_m(m) {}
        bool await_ready() const noexcept {
            if (m_m.m_locked)
                return false;
            m_m.m_locked = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> waiter) { m_m.m_waiters.push_back(waiter); }
        void await_resume() const noexcept {}

    private:
        AsyncMutex& m_m;
    };

    LockAwaiter lock() { return LockAwaiter(*this); }
    void unlock() {
        if (m_waiters.empty()) {
            m_locked = false;
            return;
        }
        const std::coroutine_handle<> next = m_waiters.front();
        m_waiters.pop_front();
        QMetaObject::invokeMethod(
            this, [next] { next.resume(); }, Qt::QueuedConnection);
    }
    bool isLocked() const { return m_locked; }

private:
    bool m_locked = false;
    std::deque<std::coroutine_handle<>> m_waiters;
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
