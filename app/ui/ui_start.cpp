#include "app/ui/ui_start.h"

#include <QQmlApplicationEngine>
#include <QUrl>

bool startUserInterface(QQmlApplicationEngine& engine) {
    engine.load(QUrl(QStringLiteral("qrc:/Plovera/qml/Main.qml")));
    return !engine.rootObjects().isEmpty();
}
