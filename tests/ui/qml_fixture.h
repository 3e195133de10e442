#pragma once

#include "app/core/languages/translations.h"
#include "app/core/theme/app_theme.h"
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

// The "text" property of an item (a text, a field, a button's label); "" for none.
inline QString textOf(QObject* o) {
    return o ? o->property("text").toString() : QString();
}

// The four looks of the pictures: both themes in both languages, as test rows.
inline void addLookRows() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("language");
    QTest::newRow("light-en") << false << "en";
    QTest::newRow("dark-en") << true << "en";
    QTest::newRow("light-zh") << false << "zh";
    QTest::newRow("dark-zh") << true << "zh";
}

// Applies the row's look and answers the pictures' name suffix ("dark_zh").
inline QString applyLook() {
    QFETCH(bool, dark);
    QFETCH(QString, language);
    AppTheme::instance().setDark(dark);
    Translations::instance().updateLocale(language, language == "zh" ? "CN" : "US");
    return QString(dark ? "dark" : "light") + "_" + language;
}

// Saves the fixture's window as the PNG `path` once its animations have settled.
inline void saveShot(QmlFixture& f, const QString& path) {
    QTest::qWait(400);
    const QImage image = f.window->grabWindow();
    QVERIFY(!image.isNull());
    QVERIFY(image.save(path));
}
