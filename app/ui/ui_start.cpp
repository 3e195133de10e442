/*
 * Connects the QML engines to process-wide services. Once per process it registers the shared
 * singletons, the key translator and the controllers' frame scheduler; then, for each engine, it
 * adds the import path, the image providers and retranslation on every locale change.
 * prepareQmlEngine must run before any QML is loaded so that these resolve. startUserInterface
 * then loads Main.qml and sends the navigator to the first route.
 */
#include "app/ui/ui_start.h"

#include "app/core/languages/translations.h"
#include "app/core/theme/app_theme.h"
#include "app/routes/controller_registry.h"
#include "app/routes/navigator.h"
#include "app/ui/desktop_tab_controller.h"
#include "app/ui/key_translator.h"
#include "app/ui/overlay_presenter.h"
#include "app/ui/prefetched_image_provider.h"
#include "app/ui/tint_image_provider.h"
#include "app/ui/ui_support.h"
#include "app/ui/window_control.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <QUrl>

namespace {

// A process-wide object as a QML singleton of every engine; the engines never own it.
template <class T> void registerShared(const char* name, T* object) {
    // There is one static per T. The factory lambda captures nothing and reads it, and
    // CppOwnership stops a QML engine from deleting the object when that engine goes.
    static T* shared = nullptr;
    shared = object;
    qmlRegisterSingletonType<T>("Plovera.Core", 1, 0, name, [](QQmlEngine*, QJSEngine*) -> QObject* {
        QJSEngine::setObjectOwnership(shared, QJSEngine::CppOwnership);
        return shared;
    });
}

void registerSingletons() {
    // Registration and the translator are process-wide, so a second engine skips them rather than
    // registering every type and installing a translator a second time.
    static bool done = false;
    if (done)
        return;
    done = true;
    qRegisterMetaType<TextStyle>();
    registerShared<Translations>("I18n", &Translations::instance());
    registerShared<AppTheme>("AppTheme", &AppTheme::instance());
    registerShared<ControllerRegistry>("Registry", &ControllerRegistry::instance());
    registerShared<Navigator>("Navigator", &Navigator::instance());
    registerShared<OverlayPresenter>("Overlays", &OverlayPresenter::instance());
    registerShared<WindowFrame>("WindowFrame", &WindowFrame::instance());
    registerShared<DesktopTabController>("DesktopTabs", &DesktopTabController::instance());
    registerShared<UiSupport>("Ui", &UiSupport::instance());

    auto* translator = new KeyTranslator(QCoreApplication::instance());
    QCoreApplication::installTranslator(translator);

    // Controllers are ready after the next frame of the main window.
    ControllerRegistry::instance().setFrameScheduler([](std::function<void()> ready) {
        // `ready` waits for the next frame of the first visible Quick window; with none visible it
        // runs on the next turn of the event loop.
        QQuickWindow* window = nullptr;
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            for (QWindow* w : app->topLevelWindows())
                if (auto* qw = qobject_cast<QQuickWindow*>(w); qw && qw->isVisible()) {
                    window = qw;
                    break;
                }
        if (!window) {
            QTimer::singleShot(0, QCoreApplication::instance(), std::move(ready));
            return;
        }
        // The connection sits in a shared pointer so that the slot can disconnect itself and run
        // `ready` only once. update() asks for a frame, so frameSwapped also comes on an idle
        // window.
        auto conn = std::make_shared<QMetaObject::Connection>();
        *conn = QObject::connect(window, &QQuickWindow::frameSwapped, window, [conn, ready] {
            QObject::disconnect(*conn);
            ready();
        });
        window->update();
    });
}

} // namespace

void prepareQmlEngine(QQmlEngine& engine) {
    registerSingletons();
    // The module "Plovera" lives in the resources at qrc:/Plovera.
    if (!engine.importPathList().contains(QStringLiteral("qrc:/")))
        engine.addImportPath(QStringLiteral("qrc:/"));
    // Each step checks first, so calling again for the same engine adds no second import path or
    // provider.
    if (!engine.imageProvider(QStringLiteral("tint")))
        engine.addImageProvider(QStringLiteral("tint"), new TintImageProvider());
    if (!engine.imageProvider(QStringLiteral("prefetched")))
        engine.addImageProvider(QStringLiteral("prefetched"), new PrefetchedImageProvider());
    QPointer<QQmlEngine> guard(&engine);
    QObject::connect(&Translations::instance(), &Translations::localeChanged, &engine, [guard] {
        if (guard)
            guard->retranslate();
    });
}

void prefetchFirstScreen() {
    // The splash's logo: 80 x 80 on the primary screen (RouteView.qml asks for that size).
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    // Example: a device-pixel ratio of 2 gives 160 x 160 pixels, the size the view's request will
    // carry, so that request takes the prefetched result.
    const int side = qRound(80 * ratio);
    PrefetchedImageProvider::prefetch(QStringLiteral("assets/images/logo_plv_theme.png"), QSize(side, side));
}

bool startUserInterface(QQmlApplicationEngine& engine, const QString& initialRoute) {
    prepareQmlEngine(engine);
    engine.load(QUrl(QStringLiteral("qrc:/Plovera/qml/Main.qml")));
    // No root objects means Main.qml could not be loaded or created; the navigator is then left
    // untouched.
    if (engine.rootObjects().isEmpty())
        return false;
    Navigator::instance().offAllNamed(initialRoute);
    return true;
}
