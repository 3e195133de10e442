#pragma once

#include <QString>

class QQmlEngine;
class QQmlApplicationEngine;

// Prepares `engine` for the views: the QML singletons (I18n, AppTheme, Registry, Navigator,
// Overlays, WindowFrame, DesktopTabs, Ui), the key translator with retranslation on every language
// change, the tinted and the prefetched image providers and the after-frame scheduling of controllers'
// `onReady`. Safe to call for several engines.
void prepareQmlEngine(QQmlEngine& engine);

// Starts decoding the pictures of the first screen (the splash's logo) on a worker thread, so that
// its first frame waits for no decoding. Call once the application object exists.
void prefetchFirstScreen();

// Starts the user interface in the given engine (start-up step 11): the shell window with the toast
// layer and the loading overlay, then the navigator at `initialRoute`. Answers false when the main
// QML file cannot be loaded.
bool startUserInterface(QQmlApplicationEngine& engine,
                        const QString& initialRoute = QStringLiteral("/start"));
