#pragma once

#include <QLibrary>
#include <QString>

// A library of this program that is loaded on its first use instead of being linked (the gRPC
// client, the scanner's cameras), so that a start that never needs it never maps it.
namespace ModuleLibrary {

// Loads `library` from next to the application (where it is installed with it), else from
// `builtPath`, where the build put it. False with the loader's reason in `error` when it cannot.
// The caller keeps `library` for the process's life: what the library made may live as long.
bool load(QLibrary& library, const QString& builtPath, QString* error);

} // namespace ModuleLibrary
