/*
 * Keeps the busy hooks in atomics so that one thread can set them while another calls enter or
 * leave; a null hook makes the call do nothing.
 */
#include "engine_busy.h"

#include <atomic>

namespace {
std::atomic<EngineBusy::Hook> g_enter{nullptr};
std::atomic<EngineBusy::Hook> g_leave{nullptr};
} // namespace

namespace EngineBusy {

void setHooks(Hook enter, Hook leave) {
    g_leave.store(leave);
    g_enter.store(enter);
}

void enter() {
    if (const Hook h = g_enter.load())
        h();
}

void leave() {
    if (const Hook h = g_leave.load())
        h();
}

} // namespace EngineBusy
