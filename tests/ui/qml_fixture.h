#pragma once

#include "app/ui/ui_start.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>

#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(PloveraPlugin)
Q_IMPORT_QML_PLUGIN(Plovera_ScreensPlugin)

// Loads a QML snippet inside a visible Window of the given size, with the Plovera modules imported.
struct QmlFixture {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;

    QmlFixture() {
        engine.addImportPath(QStringLiteral("qrc:/"));
        prepareQmlEngine(engine);
    }

    QQuickWindow* load(const QByteArray& body, int width = 400, int height = 640) {
        const QByteArray qml =
            "import QtQuick\nimport QtQuick.Controls\nimport Plovera\nimport Plovera.Core\n"
            "Window { width: " +
            QByteArray::number(width) + "; height: " + QByteArray::number(height) +
            "; visible: true; color: AppTheme.scaffoldBackground\n" + body + "\n}";
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/tests/Fixture.qml")));
        QObject* obj = component.create();
        if (!obj)
            qWarning().noquote() << component.errorString();
        window.reset(qobject_cast<QQuickWindow*>(obj));
        if (window) {
            window->show();
            (void)QTest::qWaitForWindowExposed(window.get());
        }
        return window.get();
    }

    // Every item named `name` in the window, popups included, in visual-tree order.
    QList<QQuickItem*> findAll(const QString& name, QQuickItem* from = nullptr) const {
        QList<QQuickItem*> out;
        if (!window)
            return out;
        QQuickItem* root = from ? from : window->contentItem()->parentItem();
        if (!root)
            root = window->contentItem();
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == name)
                out << item;
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(root);
        return out;
    }
    QQuickItem* find(const QString& name, QQuickItem* from = nullptr) const {
        const auto all = findAll(name, from);
        return all.isEmpty() ? nullptr : all.first();
    }

    // Items of the popup layer are children of the overlay, found the same way.
    void click(QQuickItem* item, QPointF local = QPointF(-1, -1)) {
        QVERIFY(item);
        if (local.x() < 0)
            local = QPointF(item->width() / 2, item->height() / 2);
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, item->mapToScene(local).toPoint());
    }
};
