#include "app/base/utils/toaster.h"

#include "app/base/platform/platform.h"

#include <QCoroTask>

namespace {
std::shared_ptr<Toaster> g_toaster;
int g_nextToastId = 1;
} // namespace

// Hides the toast on the toaster that showed it, even when another one was installed meanwhile; a
// toaster that goes first ends the wait (its toasts went with it).
QCoro::Task<void> Toaster::hideLater(std::weak_ptr<Toaster> toaster, SleepScope* timers, int id) {
    const bool slept = co_await Platform::clock().sleep(durationMs, timers);
    if (!slept)
        co_return;
    if (auto t = toaster.lock())
        t->hide(id);
}

Toaster* Toaster::current() {
    return g_toaster.get();
}

void Toaster::setCurrent(std::shared_ptr<Toaster> toaster) {
    g_toaster = std::move(toaster);
}

int Toaster::showToast(const QString& text) {
    if (text.isEmpty() || !g_toaster)
        return 0;
    const int id = g_nextToastId++;
    std::shared_ptr<Toaster> toaster = g_toaster;
    toaster->show(id, text);
    hideLater(toaster, &toaster->m_hideTimers, id); // runs on by itself
    return id;
}
