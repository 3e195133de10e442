#pragma once

#include <QString>

#include <stdexcept>

// Raised when a JSON text or object does not have the shape a record needs: a missing required key,
// a value of another JSON type, or a text that is not JSON at all. The message names the record and
// the key, never the value, so it is safe to show and to log.
class ModelError : public std::runtime_error {
public:
    explicit ModelError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};
