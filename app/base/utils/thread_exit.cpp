/*
 * Polls /proc/self/task on Linux. One wait lasts until a given thread's directory disappears; the
 * other lasts until no thread is named "Thread (pooled)". Both give up at their time limit without
 * telling which end they reached.
 */
#include "app/base/utils/thread_exit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <thread>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

namespace ThreadExit {

namespace {

const QString kTasks = QStringLiteral("/proc/self/task");

// The threads named as Qt names its pool threads ("Thread (pooled)"); 0 without /proc.
int pooledThreads() {
    const QDir tasks(kTasks);
    int n = 0;
    // Without /proc the list is empty and the count is 0, so the pooled wait returns at once.
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        // trimmed drops the newline the kernel ends the name with.
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "Thread (pooled)")
            ++n;
    }
    return n;
}

template <typename Done> void awaitUntil(Done done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

long currentTaskId() {
#ifdef Q_OS_LINUX
    return static_cast<long>(gettid());
#else
    return -1;
#endif
}

void awaitTask(long taskId, std::chrono::milliseconds limit) {
    // The -1 that currentTaskId answers off Linux lands here.
    if (taskId < 0)
        return;
    const QString path = kTasks + QLatin1Char('/') + QString::number(taskId);
    awaitUntil([&path] { return !QFileInfo::exists(path); }, limit);
}

void awaitPooledThreads(std::chrono::milliseconds limit) {
    awaitUntil([] { return pooledThreads() == 0; }, limit);
}

} // namespace ThreadExit
