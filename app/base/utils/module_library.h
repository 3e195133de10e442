#pragma once

#include <QLibrary>
#include <QString>
#include <QStringList>

// A library of this program that is loaded on its first use instead of being linked (the gRPC
// client, the scanner's cameras), so that a start that never needs it never maps it.
namespace ModuleLibrary {

// The folders a module is looked for in, in this order: the executable's own folder (the build
// tree, where the modules are built beside it) and `<executable's folder>/../lib/plovera` (an
// installation, with the executable in `bin/`). Nothing else: no path compiled in, none from the
// environment.
QStringList moduleFolders();

// The module file `fileName` ("libplovera_grpc.so") in the first of `moduleFolders()` that holds it,
// once it is checked to be safe to load: the file, the folder it lies in and every folder above
// them (for a link, also those of the file it names) belong to this user or to root and no other
// user can write them (a folder above may be one that only lets each user change their own
// entries, such as /tmp). Empty, with the reason in `error`, when it is missing or unsafe: it is
// refused before it is opened, as opening a library runs its code.
QString locate(const QString& fileName, QString* error);

// Loads the module `fileName` found by `locate`. False with the reason in `error` when it is
// missing, unsafe or cannot be loaded. The caller keeps `library` for the process's life: what the
// library made may live as long.
bool load(QLibrary& library, const QString& fileName, QString* error);

} // namespace ModuleLibrary
