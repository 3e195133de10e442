#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>

// Runs a one-off computation on the thread pool and resumes the awaiting coroutine on its own
// thread when it is done, so the user-interface thread never blocks. `work` must not throw: it
// answers its failures as values.
template <typename F> QCoro::Task<std::invoke_result_t<F>> runInBackground(F work) {
    using T = std::invoke_result_t<F>;
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    co_return co_await future;
}
