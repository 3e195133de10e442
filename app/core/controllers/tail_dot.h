#pragma once

#include <QString>

// Two small text operations on host names and routes.
class TailDot {
public:
    TailDot() = delete;
    // The text with a "." appended unless it already ends with one; "" becomes ".".
    static QString addTailDot(const QString& text);
    // The text with "/32" appended unless it contains a "/"; an IPv6 address (a text with a ":") gets
    // "/128".
    static QString addMask(const QString& text);
};
