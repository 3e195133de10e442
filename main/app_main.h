#pragma once

#include <QCoroTask>
#include <QElapsedTimer>
#include <QStringList>

#include <memory>

class QGuiApplication;
class QQmlApplicationEngine;
class QQuickWindow;
class TunDevice;
struct AppMainState;

// The application's start-up: the process set-up that `main` does first, then the start sequence
// (steps 2 to 12) that creates the window. `main` runs exactly this; so does each device process of
// the end-to-end test.
class AppMain {
public:
    // The system named by PLOVERA_OS, the application's name and version, the real platform (the
    // preferences file, the secure store), the connections between the areas and the native sides
    // of the channel "korvex". `tun` replaces the Linux native side's tunnel device (a process that
    // may not open the system's one).
    static void prepareProcess(std::shared_ptr<TunDevice> tun = {});

    // `arguments` without the program's name; `sinceStart` runs from the process's start.
    AppMain(QGuiApplication& app, QStringList arguments, QElapsedTimer sinceStart);
    ~AppMain();

    // Runs the start sequence. When it fails the application exits with 1; when another instance
    // took the arguments, with 0.
    QCoro::Task<void> start();

    // The window the user interface created (null before step 11).
    QQuickWindow* window() const;
    QQmlApplicationEngine& engine();

private:
    std::unique_ptr<AppMainState> d;
};
