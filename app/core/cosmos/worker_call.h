#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace Cosmos {

// Signals the awaiting coroutine on the thread it runs on.
class WorkerDone : public QObject {
    Q_OBJECT
signals:
    void done();
};

// Runs a blocking call on the worker pool and resumes the awaiting coroutine on its own thread
// (the user-interface thread) once the call has returned; its exception is rethrown there.
template <typename T> QCoro::Task<T> runOnWorker(std::function<T()> call) {
    struct Shared {
        std::optional<T> value;
        std::exception_ptr error;
    };
    auto shared = std::make_shared<Shared>();
    // The worker keeps the notifier alive until its queued signal has run on the notifier's thread;
    // the signal is queued, so it fires only after the coroutine below has suspended.
    std::shared_ptr<WorkerDone> notifier(new WorkerDone, [](WorkerDone* n) { n->deleteLater(); });
    QThreadPool::globalInstance()->start([shared, call, notifier]() {
        try {
            shared->value.emplace(call());
        } catch (...) {
            shared->error = std::current_exception();
        }
        QMetaObject::invokeMethod(
            notifier.get(), [notifier]() { emit notifier->done(); }, Qt::QueuedConnection);
    });
    auto finished = qCoro(notifier.get(), &WorkerDone::done);
    co_await std::move(finished);
    if (shared->error)
        std::rethrow_exception(shared->error);
    co_return std::move(*shared->value);
}

} // namespace Cosmos
