#pragma once

// Driving Qt Quick windows from tests: finding items by name, waiting on the state of what is about
// to be used (a page whose transition is over, a popup that is fully open, items that stand still),
// and the mouse and key input of a user. Every wait is on a condition, never on a time; its upper
// bound only ends a test that would otherwise hang.

#include "task_wait.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QTest>

#include <functional>

namespace Gui {

// The upper bound of the waits below.
inline constexpr int kWaitMs = 10000;

// ---- finding items

// The window's whole scene (popups included), the root of every walk below.
inline QQuickItem* sceneRoot(QQuickWindow* window) {
    if (!window)
        return nullptr;
    QQuickItem* content = window->contentItem();
    return content->parentItem() ? content->parentItem() : content;
}

// Every item below `from` (the window's whole scene, popups included, when null) that `pick` picks,
// in visual-tree order: items created later come later.
inline QList<QQuickItem*> itemsWhere(QQuickWindow* window, const std::function<bool(QQuickItem*)>& pick,
                                     QQuickItem* from = nullptr) {
    QList<QQuickItem*> out;
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (pick(item))
            out << item;
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    if (QQuickItem* root = from ? from : sceneRoot(window))
        walk(root);
    return out;
}

// Every item below `from` whose object name is `name`.
inline QList<QQuickItem*> findAll(QQuickWindow* window, const QString& name, QQuickItem* from = nullptr) {
    return itemsWhere(
        window, [&name](QQuickItem* i) { return i->objectName() == name; }, from);
}

inline QQuickItem* find(QQuickWindow* window, const QString& name, QQuickItem* from = nullptr) {
    const QList<QQuickItem*> all = findAll(window, name, from);
    return all.isEmpty() ? nullptr : all.first();
}

// The topmost (last created) visible item of that name: the one on the page or sheet that came last.
inline QQuickItem* visibleItem(QQuickWindow* window, const QString& name, QQuickItem* from = nullptr) {
    const QList<QQuickItem*> all = findAll(window, name, from);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if ((*it)->isVisible())
            return *it;
    return nullptr;
}

inline int visibleCount(QQuickWindow* window, const QString& name, QQuickItem* from = nullptr) {
    int n = 0;
    for (QQuickItem* item : findAll(window, name, from))
        n += item->isVisible() ? 1 : 0;
    return n;
}

// The "text" property of an item (a text, a field, a button's label); "" for none.
inline QString textOf(QObject* o) {
    return o ? o->property("text").toString() : QString();
}

// Every popup (Popup, Drawer, Dialog, Menu) declared in the window's scene.
inline QList<QObject*> popups(QQuickWindow* window) {
    QList<QObject*> out;
    const auto take = [&out](QObject* parent) {
        for (QObject* o : parent->children())
            if (o->inherits("QQuickPopup") && !out.contains(o))
                out << o;
    };
    if (window)
        take(window);
    for (QQuickItem* item : itemsWhere(window, [](QQuickItem*) { return true; }))
        take(item);
    return out;
}

// The popup of that object name, or null.
inline QObject* popup(QQuickWindow* window, const QString& name) {
    for (QObject* p : popups(window))
        if (p->objectName() == name)
            return p;
    return nullptr;
}

// ---- conditions

// No page stack of the window is in a push, pop or replace transition.
inline bool pagesSettled(QQuickWindow* window) {
    return itemsWhere(
               window,
               [](QQuickItem* i) { return i->inherits("QQuickStackView") && i->property("busy").toBool(); })
        .isEmpty();
}

// A popup is fully open: its enter transition has ended ("opened" holds exactly then).
inline bool popupOpen(QObject* popup) {
    return popup && popup->property("opened").toBool();
}

// A popup is closed: not visible, its exit transition over.
inline bool popupClosed(QObject* popup) {
    return !popup || !popup->property("visible").toBool();
}

// No popup of the window is in its enter or exit transition.
inline bool popupsSettled(QQuickWindow* window) {
    for (QObject* p : popups(window))
        if (p->property("visible").toBool() && !p->property("opened").toBool())
            return false;
    return true;
}

// `item` is shown on the current page of every page stack around it, and no stack is moving.
inline bool onCurrentPage(QQuickItem* item) {
    if (!item || !item->isVisible())
        return false;
    QQuickItem* below = item;
    for (QQuickItem* p = item->parentItem(); p; below = p, p = p->parentItem())
        if (p->inherits("QQuickStackView")) {
            if (p->property("busy").toBool() || p->property("currentItem").value<QQuickItem*>() != below)
                return false;
        }
    return true;
}

// Every image of the scene has finished loading.
inline bool imagesLoaded(QQuickWindow* window) {
    constexpr int kLoading = 2; // Image.Loading
    return itemsWhere(window,
                      [](QQuickItem* i) {
                          return i->inherits("QQuickImageBase") && i->property("status").toInt() == kLoading;
                      })
        .isEmpty();
}

// Nothing of the window is in a transition: pages and popups have arrived or gone.
inline bool settled(QQuickWindow* window) {
    return pagesSettled(window) && popupsSettled(window);
}

// ---- waits

// Runs the event loop until `done` holds (at most `ms`); answers whether it held. Prints `what` when
// it did not, so that the failing check says what it waited for.
inline bool waitUntil(const std::function<bool()>& done, const QString& what = QString(), int ms = kWaitMs) {
    // Objects given up with deleteLater() go, as the application's event loop lets them go between
    // two events (a nested loop of a test does not by itself): a replaced page takes its popups with
    // it.
    const auto held = [&done] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return done();
    };
    if (TestWait::until(held, ms))
        return true;
    if (!what.isEmpty())
        qWarning().noquote() << "waited in vain for" << what;
    return false;
}

// Lets the window render `count` frames of its own (each one after its animations have advanced and
// its items have been laid out); answers false when it renders none (hidden, or not exposed).
inline bool frames(QQuickWindow* window, int count = 1) {
    if (!window || !window->isExposed())
        return false;
    int seen = 0;
    const QMetaObject::Connection c =
        QObject::connect(window, &QQuickWindow::afterAnimating, window, [&seen] { ++seen; });
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        const int before = seen;
        window->update();
        ok = waitUntil([&] { return seen > before; });
    }
    QObject::disconnect(c);
    return ok;
}

// Waits until `items` exist and stand still: the same places (in scene coordinates) over two frames
// the window renders. An item that an animation moves changes its place from one frame to the next.
// False as well when an item goes away meanwhile.
inline bool waitStill(const QList<QQuickItem*>& items, int ms = kWaitMs) {
    if (items.isEmpty() || items.contains(nullptr))
        return false;
    const QList<QPointer<QQuickItem>> guarded(items.begin(), items.end());
    const auto places = [&guarded] {
        QList<QRectF> out;
        for (const QPointer<QQuickItem>& i : guarded)
            out << (i ? i->mapRectToScene(QRectF(0, 0, i->width(), i->height())) : QRectF());
        return out;
    };
    const auto gone = [&guarded] { return guarded.contains(nullptr); };
    QQuickWindow* window = items.first()->window();
    QElapsedTimer t;
    t.start();
    QList<QRectF> last = places();
    int same = 0;
    while (same < 2 && t.elapsed() < ms) {
        if (!frames(window) || gone())
            return false;
        const QList<QRectF> now = places();
        same = now == last ? same + 1 : 0;
        last = now;
    }
    return same >= 2;
}
inline bool waitStill(QQuickItem* item, int ms = kWaitMs) {
    return waitStill(QList<QQuickItem*>{item}, ms);
}

// Waits until the window has no transition going, its images are loaded and nothing in it moves
// (every item keeps its place in its parent over two frames; a turning spinner or a blinking cursor
// does not count as moving).
inline bool waitSettled(QQuickWindow* window, int ms = kWaitMs) {
    if (!waitUntil([&] { return settled(window) && imagesLoaded(window); },
                   QStringLiteral("a settled window"), ms))
        return false;
    const auto places = [window] {
        QList<QRectF> out;
        for (QQuickItem* i : itemsWhere(window, [](QQuickItem*) { return true; }))
            out << QRectF(i->x(), i->y(), i->width(), i->height());
        return out;
    };
    QElapsedTimer t;
    t.start();
    QList<QRectF> last = places();
    for (int same = 0; same < 2;) {
        if (t.elapsed() > ms || !frames(window)) {
            qWarning() << "the window did not stand still";
            return false;
        }
        const QList<QRectF> now = places();
        same = now == last ? same + 1 : 0;
        last = now;
    }
    return true;
}

// The visible item of that name once it is on the current page and its page transition is over;
// null when none comes.
inline QQuickItem* waitPage(QQuickWindow* window, const QString& name, int ms = kWaitMs) {
    QQuickItem* item = nullptr;
    waitUntil(
        [&] {
            item = visibleItem(window, name);
            return onCurrentPage(item);
        },
        "the page " + name, ms);
    return onCurrentPage(item) ? item : nullptr;
}

// The visible item of that name (on a page, a sheet or a popup) once one exists; null when none comes.
inline QQuickItem* waitItem(QQuickWindow* window, const QString& name, QQuickItem* from = nullptr,
                            int ms = kWaitMs) {
    QQuickItem* item = nullptr;
    waitUntil([&] { return (item = visibleItem(window, name, from)) != nullptr; }, "the item " + name, ms);
    return item;
}

// The visible items of that name below `from` (a list's delegates) once there are `count` of them
// and they stand still; empty when they do not come.
inline QList<QQuickItem*> waitDelegates(QQuickWindow* window, const QString& name, int count,
                                        QQuickItem* from = nullptr, int ms = kWaitMs) {
    const auto shown = [&] {
        return itemsWhere(
            window, [&name](QQuickItem* i) { return i->objectName() == name && i->isVisible(); }, from);
    };
    if (!waitUntil([&] { return shown().size() == count; }, QString::number(count) + " items " + name, ms) ||
        !waitStill(shown(), ms))
        return {};
    return shown();
}

// Waits until the popup is fully open (its enter transition over).
inline bool waitOpen(QObject* popup, int ms = kWaitMs) {
    return waitUntil([&] { return popupOpen(popup); },
                     "the popup " + (popup ? popup->objectName() : QStringLiteral("(none)")) + " to open",
                     ms);
}

// Waits until the popup is closed (its exit transition over).
inline bool waitClosed(QObject* popup, int ms = kWaitMs) {
    return waitUntil([&] { return popupClosed(popup); },
                     "the popup " + (popup ? popup->objectName() : QStringLiteral("(none)")) + " to close",
                     ms);
}

// ---- input

// A press and release of the left button at `local` (the middle by default) of `item`, as soon as
// the window has no transition going and the item stands still: a press during a page transition
// goes to the transition, and a moving target takes its release elsewhere.
inline bool click(QQuickItem* item, QPointF local = QPointF(-1, -1)) {
    if (!item || !item->window()) {
        qWarning() << "click on no item";
        return false;
    }
    QQuickWindow* window = item->window();
    const QPointer<QQuickItem> target(item);
    waitUntil([&] { return settled(window); }, QStringLiteral("a settled window before a click"));
    if (target)
        waitStill(target);
    if (!target) {
        qWarning() << "the item to click went away";
        return false;
    }
    if (local.x() < 0)
        local = QPointF(item->width() / 2, item->height() / 2);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, item->mapToScene(local).toPoint());
    return true;
}

// Clicks `item` until `done` holds, at most `attempts` times, as a user taps again a control that
// did not answer; each attempt waits a while for the answer. For controls that can let a tap go by
// (one that comes before the page's controller is ready), never to hide a lost event.
inline bool clickUntil(QQuickItem* item, const std::function<bool()>& done, int attempts = 3,
                       int answerMs = 3000) {
    const QPointer<QQuickItem> target(item);
    for (int i = 0; i < attempts && !done(); ++i) {
        if (!target || !target->isVisible())
            break;
        click(target);
        if (waitUntil(done, QString(), answerMs))
            return true;
    }
    return done();
}

// Types an ASCII text key by key into the focused item of `window`.
inline void typeText(QWindow* window, const QString& text) {
    for (const QChar c : text)
        QTest::keyClick(window, char(c.toLatin1()));
}

// Clicks `field` until it has the keyboard (a user taps a field again when no cursor shows), then
// types `text` into it; answers whether the field took the keyboard.
inline bool typeInto(QQuickItem* field, const QString& text) {
    if (!field || !clickUntil(field, [&] { return field->hasActiveFocus(); }))
        return false;
    typeText(field->window(), text);
    return true;
}

} // namespace Gui
