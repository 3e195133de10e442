#pragma once

// The end-to-end driver's name for `Gui::waitStill` (gui_support.h holds the waits of every GUI
// test).
#include "gui_support.h"

// Waits until `item` stands still in its window while an animation moves it, at most `ms`.
inline void waitStill(QQuickItem* item, int ms = 2000) {
    (void)Gui::waitStill(item, ms);
}
