#include "main/app_main.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(PloveraPlugin)
Q_IMPORT_QML_PLUGIN(PloveraWcPlugin)
Q_IMPORT_QML_PLUGIN(Plovera_ScreensPlugin)

int main(int argc, char* argv[]) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    // Step 1: the user-interface toolkit.
    QGuiApplication qapp(argc, argv);
    AppMain::prepareProcess();
    AppMain app(qapp, QCoreApplication::arguments().mid(1), sinceStart);
    QTimer::singleShot(0, &qapp, [&app] { app.start(); });
    return qapp.exec();
}
