#pragma once

#include <chrono>

// Waiting for threads to be gone for good, not only done with their Qt part.
//
// QThread::wait() (and deleting a QThreadPool, which waits for its threads) returns once a thread
// has finished its Qt part; the native thread goes on a little to run its thread-local destructors
// (OpenSSL's per-thread state, the release of Qt's own thread data). When the process exits in that
// window, its exit handlers free the same state under the running thread: a double free in
// OpenSSL's clean-up, or Qt's thread data never released. These waits close that window.
namespace ThreadExit {

// The kernel's id of the calling thread; -1 where the system has none to give.
long currentTaskId();

// Waits, at most `limit`, until the thread `taskId` of this process has ended; at once for -1 or
// on a system without /proc/self/task.
void awaitTask(long taskId, std::chrono::milliseconds limit = std::chrono::milliseconds(2000));

// Waits, at most `limit`, until no thread-pool thread of this process is running. Called after the
// application object is gone, which deletes the global pool, so that no new one starts.
void awaitPooledThreads(std::chrono::milliseconds limit = std::chrono::milliseconds(2000));

} // namespace ThreadExit
