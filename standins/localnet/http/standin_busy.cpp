/*
 * Keeps one process-wide count of busy wall time behind a mutex. Calls to enter and leave nest,
 * and only the outermost pair adds to the total.
 */
#include "standin_busy.h"

#include <QElapsedTimer>
#include <QMutex>

namespace {
struct Busy {
    QMutex mutex;
    QElapsedTimer clock;
    int depth = 0;
    qint64 since = 0;
    qint64 total = 0;
    Busy() { clock.start(); }
};
Busy& busy() {
    static Busy b;
    return b;
}
} // namespace

namespace StandinBusy {

void enter() {
    Busy& b = busy();
    QMutexLocker lock(&b.mutex);
    // Only depth 0 to 1 stamps the start: enter at 10 ns, enter at 12, leave at 15 and leave at 20
    // add 10, not 13.
    if (b.depth++ == 0)
        b.since = b.clock.nsecsElapsed();
}

void leave() {
    Busy& b = busy();
    QMutexLocker lock(&b.mutex);
    if (b.depth > 0 && --b.depth == 0)
        b.total += b.clock.nsecsElapsed() - b.since;
}

qint64 nanos() {
    Busy& b = busy();
    QMutexLocker lock(&b.mutex);
    return b.depth > 0 ? b.total + (b.clock.nsecsElapsed() - b.since) : b.total;
}

} // namespace StandinBusy
