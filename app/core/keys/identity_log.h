#pragma once

#include <QString>

#include <functional>

// The lines the key operations write to the program's file log (`fLogger`); a test may install
// another sink.
// No caller ever passes key material, a mnemonic or a password here.
namespace IdentityLog {

enum class Level { Info, Warning, Error };

void info(const QString& text);
void warning(const QString& text);
void error(const QString& text);

void setSink(std::function<void(Level, const QString&)> sink);

} // namespace IdentityLog
