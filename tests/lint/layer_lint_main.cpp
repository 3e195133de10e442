// plovera_layer_lint --source <repository> --graph <link graph file> [--git <git>]
// Checks the tracked C++ files of the repository against the library order of its
// app/CMakeLists.txt and the build's link graph (see layer_lint.h). Prints every problem and exits
// with 1 when there is one, 2 when the input cannot be read.

#include "layer_lint.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

// Opens and reads the whole file as UTF-8. A failed open sets `*ok` to false and returns an empty
// string. Callers must test `ok` and not emptiness, because a readable empty file also gives an
// empty string.
QString readText(const QString& path, bool* ok) {
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? QString::fromUtf8(file.readAll()) : QString();
}

// Every input failure ends here with exit code 2. That keeps it apart from code 1, which means
// that problems were found.
int fail(const QString& text) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser args;
    args.addOption({QStringLiteral("source"), QStringLiteral("the repository"), QStringLiteral("dir")});
    args.addOption({QStringLiteral("graph"), QStringLiteral("the link graph file"), QStringLiteral("file")});
    args.addOption(
        {QStringLiteral("git"), QStringLiteral("git, to list the tracked files"), QStringLiteral("git")});
    args.process(app);

    LayerLint::Input input;
    input.root = args.value(QStringLiteral("source"));
    // The order is always read from app/CMakeLists.txt below the --source folder. No option names
    // another file.
    const QString orderFile = input.root + QStringLiteral("/app/CMakeLists.txt");
    bool ok = false;
    const QString orderText = readText(orderFile, &ok);
    if (!ok)
        return fail(QStringLiteral("cannot read ") + orderFile);
    QString error;
    input.order = LayerLint::parseOrder(orderText, &error);
    // parseOrder returns an empty list exactly when it fails, and the reason is left in `error`.
    if (input.order.isEmpty())
        return fail(orderFile + QStringLiteral(": ") + error);
    const QString graphText = readText(args.value(QStringLiteral("graph")), &ok);
    if (!ok)
        return fail(QStringLiteral("cannot read ") + args.value(QStringLiteral("graph")));
    input.targets = LayerLint::parseGraph(graphText, &error);
    // An empty graph is refused too. When the parser left no message, the text "no targets" stands
    // in for the reason.
    if (input.targets.isEmpty())
        return fail(args.value(QStringLiteral("graph")) + QStringLiteral(": ") +
                    (error.isEmpty() ? "no targets" : error));
    // Without --git the value is an empty string, and trackedFiles decides from that how to list
    // the files.
    input.files = LayerLint::trackedFiles(input.root, args.value(QStringLiteral("git")));
    // An empty file list is treated as unreadable input (exit 2), not as a tree that keeps the
    // order.
    if (input.files.isEmpty())
        return fail(QStringLiteral("no C++ files below ") + input.root);

    const QStringList problems = LayerLint::check(input);
    // Problems go to stderr under one heading, indented by two spaces, and the exit code is 1.
    if (!problems.isEmpty()) {
        std::fprintf(stderr, "the library order (app/CMakeLists.txt) is not kept:\n");
        for (const QString& p : problems)
            std::fprintf(stderr, "  %s\n", qPrintable(p));
        return 1;
    }
    // Success goes to stdout, so a passing run leaves stderr empty; the tool test relies on that.
    std::printf("%d C++ files keep the order of %d libraries\n", int(input.files.size()),
                int(input.order.size()));
    return 0;
}
