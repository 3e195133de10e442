#include "app/base/utils/loading.h"

#include "app/base/platform/platform.h"

namespace {
std::shared_ptr<LoadingOverlay> g_overlay;

struct LoadingSession {
    int id = 0;
    bool finished = false;
    std::shared_ptr<LoadingOverlay> overlay;
    // The time-out's sleep: a dismissed overlay needs no time-out any more.
    SleepScope timeout;

    void closeOnce() {
        if (finished)
            return;
        finished = true;
        if (overlay)
            overlay->close(id);
        timeout.stop();
    }
};

QCoro::Task<void> closeAfterTimeout(std::shared_ptr<LoadingSession> session, qint64 timeout) {
    const bool slept = co_await Platform::clock().sleep(timeout, &session->timeout);
    if (slept)
        session->closeOnce();
}

// The dismiss body as a free coroutine: its state lives in the coroutine frame, so a caller may drop
// the dismiss function while the wait is still running.
QCoro::Task<void> dismissAfterWall(std::shared_ptr<LoadingSession> session,
                                   std::function<QCoro::Task<void>()> wall) {
    co_await wall();
    session->closeOnce();
}
} // namespace

LoadingOverlay* LoadingOverlay::current() {
    return g_overlay.get();
}
void LoadingOverlay::setCurrent(std::shared_ptr<LoadingOverlay> overlay) {
    g_overlay = std::move(overlay);
}

std::function<QCoro::Task<void>()> startDurationWall(qint64 minimum) {
    const qint64 start = Platform::clock().nowMs();
    return [start, minimum]() -> QCoro::Task<void> {
        const qint64 rest = start + minimum - Platform::clock().nowMs();
        if (rest > 0)
            co_await Platform::clock().sleep(rest);
    };
}

DismissLoading showLoading(qint64 minDisplayTime, qint64 timeout, const QString& message) {
    auto session = std::make_shared<LoadingSession>();
    session->overlay = g_overlay;
    if (session->overlay)
        session->id = session->overlay->open(message);
    auto wall = startDurationWall(minDisplayTime);
    closeAfterTimeout(session, timeout); // runs on by itself; holds the session
    return [session, wall]() { return dismissAfterWall(session, wall); };
}
