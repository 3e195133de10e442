#pragma once

#include <QColor>
#include <QObject>

// One text role of a theme: colour, size in logical points and weight (CSS scale, 400 = normal).
struct TextStyle {
    Q_GADGET
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(qreal size MEMBER size)
    Q_PROPERTY(int weight MEMBER weight)
public:
    QColor color;
    qreal size = 14;
    int weight = 400;

    bool operator==(const TextStyle&) const = default;
};
Q_DECLARE_METATYPE(TextStyle)
