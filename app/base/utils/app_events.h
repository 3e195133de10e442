#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

// The reaction to the application events that the native side sends on macOS: every event ends the
// application, after a connected or connecting tunnel has been disconnected.
class AppEventHandler {
public:
    static AppEventHandler& instance();

    // Disconnects the registered tunnel controller when it is connected or connecting; installed by
    // the tunnel area. Unset (no controller registered yet): nothing to disconnect.
    std::function<QCoro::Task<void>()> disconnectIfActive;
    // Asks the native side to end the application.
    std::function<QCoro::Task<void>()> exitApp;

    // The event text itself is not examined. A failed disconnect does not keep the application open.
    QCoro::Task<void> onAppEvent(QString event);
};
