/*
 * Shows a loading overlay that stays up for at least a minimum time and closes by itself after a
 * timeout, and holds the process-wide overlay and toaster installed with setCurrent. showLoading
 * opens the overlay, starts a detached timeout coroutine and returns a dismiss function. Both the
 * timeout and the dismiss share one LoadingSession, so whichever comes first closes the overlay
 * and the other does nothing.
 */
#include "app/core/utils/loading.h"

#include "app/platform/platform.h"

namespace {
std::shared_ptr<LoadingOverlay> g_overlay;
std::shared_ptr<Toaster> g_toaster;

struct LoadingSession {
    int id = 0;
    // Makes closing idempotent, because both the timeout and the dismiss call closeOnce.
    bool finished = false;
    std::shared_ptr<LoadingOverlay> overlay;

    void closeOnce() {
        if (finished)
            return;
        finished = true;
        if (overlay)
            overlay->close(id);
    }
};

QCoro::Task<void> closeAfterTimeout(std::shared_ptr<LoadingSession> session, qint64 timeout) {
    co_await Platform::clock().sleep(timeout);
    session->closeOnce();
}
} // namespace

LoadingOverlay* LoadingOverlay::current() {
    return g_overlay.get();
}
void LoadingOverlay::setCurrent(std::shared_ptr<LoadingOverlay> overlay) {
    g_overlay = std::move(overlay);
}

Toaster* Toaster::current() {
    return g_toaster.get();
}
void Toaster::setCurrent(std::shared_ptr<Toaster> toaster) {
    g_toaster = std::move(toaster);
}

std::function<QCoro::Task<void>()> startDurationWall(qint64 minimum) {
    const qint64 start = Platform::clock().nowMs();
    // The start time is taken now, and awaiting the wall later sleeps only the remainder. For
    // example, a minimum of 500 started at 1000 and awaited at 1200 sleeps 300; awaited past 1500
    // it does not sleep.
    return [start, minimum]() -> QCoro::Task<void> {
        const qint64 rest = start + minimum - Platform::clock().nowMs();
        if (rest > 0)
            co_await Platform::clock().sleep(rest);
    };
}

DismissLoading showLoading(qint64 minDisplayTime, qint64 timeout, const QString& message) {
    auto session = std::make_shared<LoadingSession>();
    // The overlay is captured when it opens, so the close reaches that same overlay even after
    // another one is installed.
    session->overlay = g_overlay;
    if (session->overlay)
        session->id = session->overlay->open(message);
    auto wall = startDurationWall(minDisplayTime);
    closeAfterTimeout(session, timeout); // runs on by itself; holds the session
    return [session, wall]() -> QCoro::Task<void> {
        co_await wall();
        session->closeOnce();
    };
}
