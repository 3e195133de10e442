#pragma once

#include <QString>

class QQmlApplicationEngine;

// Starts the user interface in the given engine (start-up step 11). Answers false when the main
// QML file cannot be loaded.
bool startUserInterface(QQmlApplicationEngine& engine);
