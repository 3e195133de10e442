#pragma once

#include <QPointer>
#include <QTimer>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

// A value that arrives later, from a callback: one side resolves or rejects it, any number of
// coroutines await it. Awaiters are resumed from the event loop, never from inside `resolve`, so a
// resolving callback never runs the awaiting flow re-entrantly.
template <typename T> class WcPromise {
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
        bool settled() const { return value.has_value() || error; }
        void wake() {
            auto waiting = std::move(waiters);
            waiters.clear();
            for (auto h : waiting)
                QTimer::singleShot(0, [h] { h.resume(); });
        }
    };

public:
    WcPromise() : m_state(std::make_shared<State>()) {}

    bool isSettled() const { return m_state->settled(); }
    void resolve(T value) {
        if (m_state->settled())
            return;
        m_state->value = std::move(value);
        m_state->wake();
    }
    template <typename E> void reject(E error) { rejectWith(std::make_exception_ptr(std::move(error))); }
    void rejectWith(std::exception_ptr error) {
        if (m_state->settled() || !error)
            return;
        m_state->error = std::move(error);
        m_state->wake();
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->settled(); }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        T await_resume() {
            if (state->error)
                std::rethrow_exception(state->error);
            return *state->value;
        }
    };
    Awaiter operator co_await() const { return Awaiter{m_state}; }

private:
    std::shared_ptr<State> m_state;
};
