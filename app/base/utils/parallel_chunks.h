#pragma once

#include <QtGlobal>

#include <functional>

// Runs `work(begin, end)` over [0, count) in chunks of `chunk` items, on the calling thread and on
// the idle threads of the global thread pool at the same time; answers when every chunk is done.
// Only threads that are free at the call join in, so a caller that is itself a pool thread never
// waits for work that cannot start. `work` must not throw; chunks run in no particular order.
void runInChunks(qsizetype count, qsizetype chunk,
                 const std::function<void(qsizetype begin, qsizetype end)>& work);
