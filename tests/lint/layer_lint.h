#pragma once

// The layer lint: every `#include "..."` of the tracked C++ sources against the library order of
// app/CMakeLists.txt and the links of the build.
//
// - A file of a library of the order may include the headers of its own library and of the
//   libraries below it that its library links (a stand-in header only when its library links that
//   stand-in).
// - Tests, benchmarks and stand-ins (the folders tests/, bench/, standins/) are checked against
//   what their targets link: each target's sources, with the test headers they include, may
//   include the headers of the libraries that the target links, directly or through others.
// - The build agrees with the order: no library links one that is not below it, every library
//   target builds only files (C++ and QML) of its own folders, and every other such file lies in a
//   library's folder or in one of the folders checked by their links.
// - Each folder is one floor: a library's folder holds, in its sub-folders, only libraries next to
//   its own in the order (none of another folder between them).

#include <QList>
#include <QString>
#include <QStringList>

namespace LayerLint {

// One line of the order: a library and the folders (or single files) of the repository that hold
// its sources. A file belongs to the library with the longest folder that holds it.
struct Library {
    QString name;
    QStringList folders;
};

// One target of the build, as tests/lint/link_graph.cmake writes it (paths from the repository
// root, links only to targets of the build).
struct Target {
    QString name;
    QString type; // CMake's: STATIC_LIBRARY, EXECUTABLE, INTERFACE_LIBRARY, ...
    QString folder;
    QStringList sources;
    QStringList includeDirs;
    QStringList links;
};

// The table `set(PLOVERA_LIBRARIES "<library> <folder>..." ...)` of a CMakeLists.txt text, lowest
// library first. Empty, with `error` set, when the text has no such table or a line of it is not
// a library followed by its folders.
QList<Library> parseOrder(const QString& cmakeText, QString* error);

// The lines of the link graph file. Empty, with `error` set, on a line that is not a target.
QList<Target> parseGraph(const QString& text, QString* error);

struct Input {
    QString root;      // the repository
    QStringList files; // its tracked C++ files, relative to `root`
    QList<Library> order;
    QList<Target> targets;
};

// Every problem found, one line each ("<file>: ..." or "<target> ..."), sorted; empty when the
// tree keeps the order.
QStringList check(const Input& input);

// The C++ and QML files (.h, .hpp, .cpp, .cc, .qml) that git tracks below `root`; without git (or outside a
// repository) every such file below `root` outside build folders and hidden folders.
QStringList trackedFiles(const QString& root, const QString& git);

} // namespace LayerLint
