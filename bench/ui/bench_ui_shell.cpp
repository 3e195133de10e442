// Prints the time from engine creation to the first frame of the shell and the resident memory of
// the idle desktop frame.
#include "app/ui/desktop_tab_controller.h"
#include "app/ui/ui_start.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QTextStream>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(PloveraPlugin)

namespace {
// Reads the VmRSS line of the Linux proc status file and returns its number in kB, or -1 when the
// file cannot be opened or has no such line.
long residentKb() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Spins a local event loop until the window swaps a frame or ten seconds pass, then returns the
// milliseconds since `t` last started, so a timeout shows as about 10000 ms.
double untilFirstFrame(QQuickWindow* w, QElapsedTimer& t) {
    QEventLoop loop;
    QObject::connect(w, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    // Requests a repaint so a frame is scheduled even when nothing else asked for one.
    w->update();
    loop.exec();
    return t.nsecsElapsed() / 1e6;
}
} // namespace

int main(int argc, char** argv) {
    // The offscreen platform lets the bench run without a display, while a platform chosen by the
    // caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    // Taken before any QML engine exists, as the baseline for the final memory figure.
    const long baseKb = residentKb();

    // Started before the engine is built, so the shell figure covers engine creation, QML loading
    // and the first frame.
    QElapsedTimer t;
    t.start();
    QQmlApplicationEngine engine;
    engine.addImportPath("qrc:/");
    if (!startUserInterface(engine))
        return 1;
    auto* shell = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    out << "shell first frame: " << untilFirstFrame(shell, t) << " ms\n";

    // A second engine, prepared the same way, loads the desktop page inside a plain 800x600 window
    // from inline QML.
    QQmlEngine frameEngine;
    frameEngine.addImportPath("qrc:/");
    prepareQmlEngine(frameEngine);
    QQmlComponent c(&frameEngine);
    c.setData("import QtQuick\nimport Plovera\nWindow { width: 800; height: 600; visible: true\n"
              " DesktopTabPage { anchors.fill: parent } }",
              QUrl("qrc:/bench/Frame.qml"));
    // Restarted just before creation, so the second figure covers only this window's creation and
    // first frame.
    t.restart();
    auto* frame = qobject_cast<QQuickWindow*>(c.create());
    if (!frame)
        return 1;
    out << "desktop frame first frame: " << untilFirstFrame(frame, t) << " ms\n";
    // Half a second of idle event loop lets both windows settle before memory is read again.
    QTimer::singleShot(500, &app, &QCoreApplication::quit);
    app.exec();
    out << "resident memory before: " << baseKb << " kB, with idle shell and desktop frame: " << residentKb()
        << " kB\n";
    delete frame;
    return 0;
}
