#pragma once

#include <QString>

#include <stdexcept>

// A failure of a key operation. Its text is the message a screen shows; it never contains key
// material, a mnemonic, a password or a plaintext.
class KeyError : public std::runtime_error {
public:
    explicit KeyError(const QString& message) : std::runtime_error(message.toStdString()) {}
    explicit KeyError(const char* message) : std::runtime_error(message) {}

    QString message() const { return QString::fromUtf8(what()); }
};
