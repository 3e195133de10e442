/*
 * Runs the singleton's reaction to an event: an optional tunnel disconnect whose failures are
 * swallowed, then the optional exit request.
 */
#include "app/base/utils/app_events.h"

AppEventHandler& AppEventHandler::instance() {
    static AppEventHandler handler;
    return handler;
}

QCoro::Task<void> AppEventHandler::onAppEvent(QString) {
    if (disconnectIfActive) {
        try {
            co_await disconnectIfActive();
        } catch (const std::exception&) {
        }
    }
    if (exitApp)
        co_await exitApp();
}
