#include "main/app_main.h"

#include "app/ui/ui_start.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#endif

Q_IMPORT_QML_PLUGIN(PloveraPlugin)
Q_IMPORT_QML_PLUGIN(PloveraWcPlugin)
Q_IMPORT_QML_PLUGIN(Plovera_ScreensPlugin)

namespace {

#ifdef Q_OS_UNIX
int g_quitPipe[2] = {-1, -1};

void onQuitSignal(int) {
    const char b = 1;
    [[maybe_unused]] const auto n = ::write(g_quitPipe[0], &b, 1);
}

// The end of a session (SIGTERM) or Ctrl-C in the terminal (SIGINT) closes the application as
// its window's close does: the event loop ends and everything shuts down in order, the file log
// included, instead of the process dying where it stands.
void quitOnSignals(QGuiApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_quitPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_quitPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
#else
void quitOnSignals(QGuiApplication&) {}
#endif

} // namespace

int main(int argc, char* argv[]) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    // Step 1: the user-interface toolkit.
    QGuiApplication qapp(argc, argv);
    quitOnSignals(qapp);
    AppMain::prepareProcess();
    prefetchFirstScreen();
    AppMain app(qapp, QCoreApplication::arguments().mid(1), sinceStart);
    QTimer::singleShot(0, &qapp, [&app] { app.start(); });
    return qapp.exec();
}
