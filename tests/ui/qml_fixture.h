#pragma once

#include "app/core/languages/translations.h"
#include "app/core/theme/app_theme.h"
#include "app/ui/ui_start.h"
#include "app/ui/ui_support.h"
#include "gui_support.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(PloveraPlugin)
Q_IMPORT_QML_PLUGIN(Plovera_ScreensPlugin)

// Keeps the views' animations running for the life of the guard, for the tests about an animation;
// everywhere else the fixtures make them instant.
struct AnimationsOn {
    static inline int alive = 0;
    AnimationsOn() {
        ++alive;
        UiSupport::instance().setInstantAnimations(false);
    }
    ~AnimationsOn() { UiSupport::instance().setInstantAnimations(--alive == 0); }
    AnimationsOn(const AnimationsOn&) = delete;
    AnimationsOn& operator=(const AnimationsOn&) = delete;
};

// Loads a QML snippet inside a visible Window of the given size, with the Plovera modules imported.
// The views' animations are instant unless an `AnimationsOn` guard lives.
struct QmlFixture {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;

    QmlFixture() {
        UiSupport::instance().setInstantAnimations(AnimationsOn::alive == 0);
        engine.addImportPath(QStringLiteral("qrc:/"));
        prepareQmlEngine(engine);
    }

    QQuickWindow* load(const QByteArray& body, int width = 400, int height = 640) {
        const QByteArray qml = "import QtQuick\nimport QtQuick.Controls\nimport Plovera\nimport "
                               "Plovera.Core\nimport Plovera.Screens\n"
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
        return Gui::findAll(window.get(), name, from);
    }
    QQuickItem* find(const QString& name, QQuickItem* from = nullptr) const {
        return Gui::find(window.get(), name, from);
    }
    // The topmost (last created) visible item of that name.
    QQuickItem* visible(const QString& name, QQuickItem* from = nullptr) const {
        return Gui::visibleItem(window.get(), name, from);
    }
    // The visible item of that name once its page has come in (null when none comes).
    QQuickItem* page(const QString& name) const { return Gui::waitPage(window.get(), name); }
    // The visible item of that name once it exists (null when none comes).
    QQuickItem* waitFor(const QString& name, QQuickItem* from = nullptr) const {
        return Gui::waitItem(window.get(), name, from);
    }

    // Clicks `item` once the window has no transition going and the item stands still.
    void click(QQuickItem* item, QPointF local = QPointF(-1, -1)) {
        QVERIFY(item);
        Gui::click(item, local);
    }
};

using Gui::textOf;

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

// Saves the fixture's window as the PNG `path` once nothing in it moves any more.
inline void saveShot(QmlFixture& f, const QString& path) {
    QVERIFY(Gui::waitSettled(f.window.get()));
    const QImage image = f.window->grabWindow();
    QVERIFY(!image.isNull());
    QVERIFY(image.save(path));
}
