/*
 * Implements the custom window frame. QtWindowControl forwards each request to QWindow.
 * WindowFrame, the QML singleton, casts the object it is given to a QWindow and passes it to the
 * control held in a process-wide shared pointer, which is created lazily as a QtWindowControl.
 * Objects that are not windows are ignored.
 */
#include "app/ui/window_control.h"

#include <QScreen>
#include <QWindow>

void QtWindowControl::startMove(QWindow* w) {
    w->startSystemMove();
}
void QtWindowControl::minimize(QWindow* w) {
    w->showMinimized();
}
void QtWindowControl::toggleMaximized(QWindow* w) {
    if (w->visibility() == QWindow::Maximized)
        w->showNormal();
    else
        w->showMaximized();
}
void QtWindowControl::close(QWindow* w) {
    w->close();
}
void QtWindowControl::setMinimumSize(QWindow* w, QSize s) {
    w->setMinimumSize(s);
}
void QtWindowControl::resize(QWindow* w, QSize s) {
    w->resize(s);
}
void QtWindowControl::show(QWindow* w) {
    w->show();
    w->requestActivate();
}
void QtWindowControl::center(QWindow* w) {
    if (QScreen* screen = w->screen()) {
        // Example: a 1920 x 1040 available area at the origin and a 400 x 550 window put the
        // window's top-left corner at (759, 244). availableGeometry leaves out the system's
        // panels.
        const QRect area = screen->availableGeometry();
        w->setPosition(area.center() - QPoint(w->width() / 2, w->height() / 2));
    }
}

namespace {
std::shared_ptr<WindowControl>& installed() {
    static std::shared_ptr<WindowControl> c;
    return c;
}
} // namespace

WindowFrame& WindowFrame::instance() {
    static WindowFrame* f = new WindowFrame(); // lives for the whole process
    return *f;
}

WindowControl& WindowFrame::control() {
    auto& c = installed();
    // An empty pointer, at start or after setControl(nullptr), is replaced by a fresh
    // QtWindowControl on the next use.
    if (!c)
        c = std::make_shared<QtWindowControl>();
    return *c;
}

void WindowFrame::setControl(std::shared_ptr<WindowControl> control) {
    installed() = std::move(control);
}

#define PLOVERA_WITH_WINDOW(obj, call)                                                                       \
    if (auto* w = qobject_cast<QWindow*>(obj))                                                               \
        control().call;

void WindowFrame::startMove(QObject* window) {
    PLOVERA_WITH_WINDOW(window, startMove(w))
}
void WindowFrame::minimize(QObject* window) {
    PLOVERA_WITH_WINDOW(window, minimize(w))
}
void WindowFrame::toggleMaximized(QObject* window) {
    PLOVERA_WITH_WINDOW(window, toggleMaximized(w))
}
void WindowFrame::close(QObject* window) {
    PLOVERA_WITH_WINDOW(window, close(w))
}
void WindowFrame::show(QObject* window) {
    PLOVERA_WITH_WINDOW(window, show(w))
}
void WindowFrame::center(QObject* window) {
    PLOVERA_WITH_WINDOW(window, center(w))
}

void WindowFrame::applySize(QObject* window, int width, int height) {
    if (auto* w = qobject_cast<QWindow*>(window)) {
        // The minimum is set before the resize, so a shrink from 800 x 600 to 400 x 550 is not
        // held at the old minimum.
        control().setMinimumSize(w, QSize(width, height));
        control().resize(w, QSize(width, height));
    }
}
