#pragma once

#include <QString>

#include <stdexcept>

// A failure of a chain operation (a refused record, a missing node, a failed registration). Its
// text is what the caller shows; it never contains key material.
class ChainError : public std::runtime_error {
public:
    explicit ChainError(const QString& message) : std::runtime_error(message.toStdString()) {}
    explicit ChainError(const char* message) : std::runtime_error(message) {}

    QString message() const { return QString::fromUtf8(what()); }
};
