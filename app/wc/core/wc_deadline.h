#pragma once

#include "app/wc/core/wc_error.h"
#include "app/wc/core/wc_promise.h"

#include <QCoroTask>
#include <QTimer>

#include <exception>
#include <type_traits>
#include <utility>

// Deadlines of flows that someone waits for: `wcWithin(ms, task, late)` answers what `task` answers,
// or fails with `late` once `ms` have passed, whichever comes first. The task itself is not
// stopped: it goes on by itself and what it answers after the deadline is dropped, so it must not
// need anything that its caller owns.
namespace WcDeadlineDetail {

template <typename T> struct Slot { using type = T; };
template <> struct Slot<void> { using type = bool; };

template <typename T>
QCoro::Task<void> settleInto(QCoro::Task<T> task, WcPromise<typename Slot<T>::type> promise) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            promise.resolve(true);
        } else {
            T value = co_await std::move(task);
            promise.resolve(std::move(value));
        }
    } catch (...) {
        promise.rejectWith(std::current_exception());
    }
}

} // namespace WcDeadlineDetail

template <typename T> QCoro::Task<T> wcWithin(int ms, QCoro::Task<T> task, WcError late) {
    using Value = typename WcDeadlineDetail::Slot<T>::type;
    WcPromise<Value> done;
    WcDeadlineDetail::settleInto<T>(std::move(task), done);
    // The timer lives in this frame: it goes away as soon as either side has settled the promise.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [done, late]() mutable { done.reject(late); });
    timer.start(ms);
    if constexpr (std::is_void_v<T>) {
        co_await done;
    } else {
        T value = co_await done;
        co_return value;
    }
}
