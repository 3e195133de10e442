/*
 * Splits [0, count) into chunks handed out by one shared atomic cursor. The caller and the pool
 * helpers each pull chunks until the cursor passes the end. The caller then waits on a counter of
 * running helpers.
 */
#include "app/base/utils/parallel_chunks.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

void runInChunks(qsizetype count, qsizetype chunk, const std::function<void(qsizetype, qsizetype)>& work) {
    if (count <= 0)
        return;
    chunk = std::max<qsizetype>(chunk, 1);
    struct Shared {
        std::atomic<qsizetype> next{0};
        std::mutex mutex;
        std::condition_variable idle;
        int helpers = 0; // helpers started and not yet done
    };
    auto shared = std::make_shared<Shared>();
    const auto drain = [shared, count, chunk, &work] {
        for (;;) {
            const qsizetype begin = shared->next.fetch_add(chunk);
            if (begin >= count)
                return;
            work(begin, std::min(count, begin + chunk));
        }
    };
    // For example, count 10 and chunk 4 give 3 chunks, so at most 2 helpers; the caller's own
    // drain covers whatever they leave.
    const qsizetype chunks = (count + chunk - 1) / chunk;
    const int wanted = int(std::min<qsizetype>(chunks - 1, std::max(QThread::idealThreadCount() - 1, 0)));
    for (int n = 0; n < wanted; ++n) {
        {
            // Counted before tryStart, so the final wait cannot see zero while a started helper
            // still drains.
            const std::lock_guard lock(shared->mutex);
            ++shared->helpers;
        }
        const bool started = QThreadPool::globalInstance()->tryStart([shared, drain] {
            drain();
            const std::lock_guard lock(shared->mutex);
            --shared->helpers;
            shared->idle.notify_all();
        });
        if (!started) {
            const std::lock_guard lock(shared->mutex);
            --shared->helpers;
            break;
        }
    }
    drain();
    std::unique_lock lock(shared->mutex);
    // Waiting for every helper keeps `work`, captured by reference, alive while they call it.
    shared->idle.wait(lock, [&] { return shared->helpers == 0; });
}
