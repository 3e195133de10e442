#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

// Runs coroutines to their end from a test. QCoro::waitFor (QCoro 0.8) never returns when the task
// throws, so every test waits through these instead.
namespace TestWait {

// Runs `task` in a nested event loop and answers its value; rethrows the task's exception.
template <typename T> T run(QCoro::Task<T>&& task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> result;
    auto wrapper = [&](QCoro::Task<T> t) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                result = 0;
            } else {
                result = co_await std::move(t);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = wrapper(std::move(task));
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// Runs `task` and answers the text of the exception it threw, or none when it finished normally.
template <typename T> std::optional<QString> errorOf(QCoro::Task<T>&& task) {
    try {
        run(std::move(task));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
    return std::nullopt;
}

// Runs `task` and answers the exception of type `E` it threw, or none when it finished normally.
// An exception of another type goes on to the caller (the test then fails).
template <typename E, typename T> std::optional<E> exceptionOf(QCoro::Task<T>&& task) {
    try {
        run(std::move(task));
    } catch (const E& e) {
        return e;
    }
    return std::nullopt;
}

// Runs the event loop until `done` holds (at most `ms`); answers whether it held. Between two looks
// the thread sleeps until an event comes or 10 ms pass, so waiting tests leave the processors to the
// work they wait for.
inline bool until(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    QTimer look;
    look.start(10);
    while (!done()) {
        if (t.elapsed() >= ms)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace TestWait
