#pragma once

#include <QElapsedTimer>
#include <QPointF>
#include <QQuickItem>
#include <QTest>

// Waits until `item` stands still in its window (the same place on two looks 60 ms apart) while an
// animation moves it, at most `ms`.
inline void waitStill(QQuickItem* item, int ms = 2000) {
    QElapsedTimer t;
    t.start();
    QPointF last = item->mapToScene(QPointF(0, 0));
    while (t.elapsed() < ms) {
        QTest::qWait(60);
        const QPointF now = item->mapToScene(QPointF(0, 0));
        if (now == last)
            return;
        last = now;
    }
}
