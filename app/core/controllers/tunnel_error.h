#pragma once

#include <QString>

#include <stdexcept>

// A plain message error of the tunnel flows: what() is the text the screen shows.
class TunnelError : public std::runtime_error {
public:
    explicit TunnelError(const QString& text) : std::runtime_error(text.toStdString()) {}
};
