#include "qt_host.h"

#include "engine_host.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

namespace {

std::mutex g_mutex;
std::thread* g_thread = nullptr; // never freed: it must outlive every static of the process
QCoreApplication* g_app = nullptr;

void shutdown() {
    EngineHost::stop();
    std::lock_guard lock(g_mutex);
    if (!g_thread)
        return;
    QMetaObject::invokeMethod(
        g_app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    g_thread->join();
    g_app = nullptr;
}

} // namespace

namespace QtHost {

bool ensure() {
    std::lock_guard lock(g_mutex);
    if (g_app || QCoreApplication::instance())
        return true;
    std::promise<QCoreApplication*> started;
    std::future<QCoreApplication*> ready = started.get_future();
    g_thread = new std::thread([&started] {
        static int argc = 1;
        static char name[] = "brevox";
        static char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        started.set_value(&app);
        app.exec();
    });
    g_app = ready.get();
    // Runs before the statics of Qt and of the host that existed when the engine was first used.
    std::atexit(shutdown);
    return g_app != nullptr;
}

} // namespace QtHost
