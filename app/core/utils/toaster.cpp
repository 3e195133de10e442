#include "app/core/utils/toaster.h"

#include "app/platform/platform.h"

#include <QCoroTask>

namespace {
std::shared_ptr<Toaster> g_toaster;
int g_nextToastId = 1;

// Hides the toast on the toaster that showed it, even when another one was installed meanwhile.
QCoro::Task<void> hideLater(std::shared_ptr<Toaster> toaster, int id) {
    co_await Platform::clock().sleep(Toaster::durationMs);
    toaster->hide(id);
}
} // namespace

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
    hideLater(toaster, id); // runs on by itself; holds the toaster
    return id;
}
