// The layer lint over small fake trees: three libraries (low, mid, top: each links the one below),
// a side library that nothing links, a test that links mid, a test header and a stand-in. Each
// case changes the tree and names the problems the lint must report; the tool itself runs over
// one tree with an upward include and over the same tree without it.

#include "layer_lint.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using LayerLint::Target;

namespace {

using Files = QMap<QString, QString>;

// Lowest library first: low, side, mid, top. The comment line and the trailing comments inside the
// table must be skipped, since orderTable expects exactly 4 libraries. mid lists a single file
// outside its folder, lib/shared/mid_part.h.
const char* const orderTable = R"(# the order, lowest first
set(PLOVERA_LIBRARIES
    "low        lib/low"   # the bottom
    # a comment line
    "side       lib/side"
    "mid        lib/mid lib/shared/mid_part.h"
    "top        lib/top"
)
)";

// The fake tree before each case's change: every file includes only what it may.
Files baseFiles() {
    return {
        {"app/CMakeLists.txt", orderTable},
        {"lib/low/low.h", "#pragma once\n#include <vector>\n"},
        {"lib/low/low.cpp", "#include \"lib/low/low.h\"\n"},
        {"lib/side/side.h", "#pragma once\n#include \"lib/low/low.h\"\n"},
        {"lib/mid/mid.h", "#pragma once\n#include \"lib/low/low.h\"\n#include \"lib/shared/mid_part.h\"\n"},
        {"lib/mid/mid.cpp", "#include \"mid.h\"\n#include \"proto/msg.pb.h\"\n"},
        {"lib/shared/mid_part.h", "#pragma once\n"},
        {"lib/top/top.h", "#pragma once\n#include \"lib/mid/mid.h\"\n#include \"standins/fake/fake.h\"\n"},
        {"lib/top/top.cpp", "#include \"lib/top/top.h\"\n#include \"lib/low/low.h\"\n"},
        {"lib/low/proto/msg.proto", "syntax = \"proto3\";\n"},
        {"standins/fake/fake.h", "#pragma once\n"},
        {"tests/t/helper.h", "#pragma once\n#include \"lib/mid/mid.h\"\n"},
        {"tests/t/test_mid.cpp", "#include \"helper.h\"\n#include \"lib/low/low.h\"\n"}};
}

QList<Target> baseTargets() {
    // aggregate is an INTERFACE_LIBRARY that is no library of the order; top reaches mid, and
    // through it low, only by way of aggregate. test_mid builds only test_mid.cpp, but helper.h,
    // which that file includes, is checked against test_mid's links as well.
    return {{"low", "STATIC_LIBRARY", "lib/low", {"lib/low/low.h", "lib/low/low.cpp"}, {"."}, {}},
            {"side", "STATIC_LIBRARY", "lib/side", {"lib/side/side.h"}, {"."}, {"low"}},
            {"mid",
             "STATIC_LIBRARY",
             "lib/mid",
             {"lib/mid/mid.h", "lib/mid/mid.cpp", "lib/shared/mid_part.h"},
             {"."},
             {"low"}},
            {"top",
             "STATIC_LIBRARY",
             "lib/top",
             {"lib/top/top.h", "lib/top/top.cpp"},
             {"."},
             {"aggregate", "fake"}},
            {"aggregate", "INTERFACE_LIBRARY", "lib", {}, {}, {"mid"}},
            {"fake", "STATIC_LIBRARY", "standins/fake", {"standins/fake/fake.h"}, {"."}, {"low"}},
            {"test_mid", "EXECUTABLE", "tests/t", {"tests/t/test_mid.cpp"}, {".", "tests/support"}, {"mid"}}};
}

QList<LayerLint::Library> baseOrder() {
    QString error;
    // The parse error is ignored here; orderTable covers the error cases.
    return LayerLint::parseOrder(QString::fromLatin1(orderTable), &error);
}

// Parent folders are created as needed, and existing files are overwritten;
// toolFailsOnAnUpwardInclude relies on this to drop its upward include. The loop stops with false
// at the first file that cannot be opened or written.
bool writeTree(const QString& root, const Files& files) {
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = root + QLatin1Char('/') + it.key();
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(it.value().toUtf8()) < 0)
            return false;
    }
    return true;
}

// Writes the tab-separated graph format: one '#' header line, then one line per target with its
// lists joined by ';'. An empty list becomes an empty field, as in low's links.
QString graphText(const QList<Target>& targets) {
    QString out = QStringLiteral("# name\ttype\tfolder\tsources\tinclude folders\tlinks\n");
    for (const Target& t : targets)
        out += QStringList{t.name,
                           t.type,
                           t.folder,
                           t.sources.join(QLatin1Char(';')),
                           t.includeDirs.join(QLatin1Char(';')),
                           t.links.join(QLatin1Char(';'))}
                   .join(QLatin1Char('\t')) +
               QLatin1Char('\n');
    return out;
}

Target& targetNamed(QList<Target>& targets, const QString& name) {
    // The name must be one of the targets in the list; every case that uses this passes a base
    // target.
    return *std::find_if(targets.begin(), targets.end(), [&](const Target& t) { return t.name == name; });
}

} // namespace

class TestLayerLint : public QObject {
    Q_OBJECT

private slots:
    void orderTable() {
        const QList<LayerLint::Library> order = baseOrder();
        // Four libraries, so the comment lines inside the table were not read as libraries.
        QCOMPARE(order.size(), 4);
        QCOMPARE(order.at(0).name, "low");
        QCOMPARE(order.at(2).folders, (QStringList{"lib/mid", "lib/shared/mid_part.h"}));
        QString error;
        QVERIFY(LayerLint::parseOrder("set(OTHER \"a b\")", &error).isEmpty());
        QCOMPARE(error, "no set(PLOVERA_LIBRARIES ...) table");
        // A quoted line with a name but no folder is refused, and the error names that line.
        QVERIFY(LayerLint::parseOrder("set(PLOVERA_LIBRARIES\n  \"lonely\"\n)", &error).isEmpty());
        QVERIFY(error.contains("lonely"));
        // A graph line with a field missing is refused.
        QVERIFY(LayerLint::parseGraph("a\tSTATIC_LIBRARY\tx\n", &error).isEmpty());
        QVERIFY(error.contains("not a target line"));
    }

    // Each case: files changed (or added) over the base tree, a change of the targets, and the
    // problems the lint reports.
    void problems_data() {
        QTest::addColumn<Files>("changed");
        QTest::addColumn<QString>("targets"); // a change of the targets, see `problems`
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("the base tree keeps the order") << Files{} << "" << QStringList{};
        QTest::newRow("upward include")
            << Files{{"lib/low/low.cpp", "#include \"lib/low/low.h\"\n#include \"lib/top/top.h\"\n"}} << ""
            << QStringList{
                   "lib/low/low.cpp: includes lib/top/top.h of top, which is above low in the library order"};
        QTest::newRow("upward include written relative to the folder")
            << Files{{"lib/mid/mid.cpp", "#include \"../top/top.h\"\n"}} << ""
            << QStringList{
                   "lib/mid/mid.cpp: includes lib/top/top.h of top, which is above mid in the library order"};
        QTest::newRow("a single file listed with a library")
            << Files{{"lib/shared/mid_part.h", "#pragma once\n#include \"lib/top/top.h\"\n"}} << ""
            << QStringList{
                   "lib/shared/mid_part.h: includes lib/top/top.h of top, which is above mid in the library "
                   "order"};
        QTest::newRow("generated protobuf header of a higher library")
            << Files{{"lib/top/proto/other.proto", ""},
                     {"lib/mid/mid.cpp", "#include \"proto/other.pb.h\"\n"}}
            << ""
            << QStringList{
                   "lib/mid/mid.cpp: includes lib/top/proto/other.proto of top, which is above mid in the "
                   "library order"};
        QTest::newRow("lower library that is not linked")
            << Files{{"lib/top/top.cpp", "#include \"lib/side/side.h\"\n"}} << ""
            << QStringList{"lib/top/top.cpp: includes lib/side/side.h of side, which top does not link"};
        QTest::newRow("stand-in header without its link")
            << Files{{"lib/mid/mid.cpp", "#include \"standins/fake/fake.h\"\n"}} << ""
            << QStringList{"lib/mid/mid.cpp: includes standins/fake/fake.h, which mid does not link"};
        QTest::newRow("test includes a library it does not link")
            << Files{{"tests/t/test_mid.cpp", "#include \"lib/top/top.h\"\n"}} << ""
            << QStringList{
                   "tests/t/test_mid.cpp (test_mid): includes lib/top/top.h of top, which test_mid does not "
                   "link"};
        QTest::newRow("test header includes a library the test does not link")
            << Files{{"tests/t/helper.h", "#pragma once\n#include \"lib/side/side.h\"\n"}} << ""
            << QStringList{
                   "tests/t/helper.h (test_mid): includes lib/side/side.h of side, which test_mid does not "
                   "link"};
        // The added include folder lib/top lets "top.h" resolve to lib/top/top.h, which test_mid
        // does not link.
        QTest::newRow("test reaches a header through its include folder")
            << Files{{"tests/t/test_mid.cpp", "#include \"top.h\"\n"}} << "test_mid+includes lib/top"
            << QStringList{
                   "tests/t/test_mid.cpp (test_mid): includes lib/top/top.h of top, which test_mid does not "
                   "link"};
        QTest::newRow("upward link") << Files{} << "low+links top"
                                     << QStringList{
                                            "low links top, which is not below it in the library order"};
        // aggregate belongs to no library, so the lint looks through it to mid. mid is third in
        // the order and side second, so the problem is reported against mid.
        QTest::newRow("upward link through a target of no library")
            << Files{} << "side+links aggregate"
            << QStringList{"side links mid, which is not below it in the library order"};
        // The new target's folder lib/mid/grpc lies inside mid's folder, so its file belongs to
        // mid by the longest-folder rule.
        QTest::newRow("new library inside another's folder")
            << Files{{"lib/mid/grpc/client.cpp", "#include \"lib/low/low.h\"\n"}}
            << "+grpc lib/mid/grpc/client.cpp"
            << QStringList{
                   "grpc builds lib/mid/grpc/client.cpp, which belongs to mid (give grpc its own line in the "
                   "library order)"};
        QTest::newRow("library builds another's file")
            << Files{} << "top+sources lib/low/low.cpp"
            << QStringList{"top builds lib/low/low.cpp, which belongs to low"};
        QTest::newRow("library builds another's QML file")
            << Files{{"lib/mid/View.qml", "import QtQuick\nItem {}\n"}} << "top+sources lib/mid/View.qml"
            << QStringList{"top builds lib/mid/View.qml, which belongs to mid"};
        // lib/stray is no library's folder and lies outside tests/, bench/ and standins/.
        QTest::newRow("file outside every library")
            << Files{{"lib/stray/x.cpp", "#include \"lib/top/top.h\"\n"}} << ""
            << QStringList{"lib/stray/x.cpp: lies in no library of the order"};
        QTest::newRow("a line without a target")
            << Files{} << "-side"
            << QStringList{"side is in the library order but is no target of the build"};
    }
    // `targets` is "<target>+links <name>", "<target>+includes <folder>", "<target>+sources <file>",
    // "+<name> <source>" (a new library) or "-<name>" (a target removed).
    void problems() {
        QFETCH(Files, changed);
        QFETCH(QString, targets);
        QFETCH(QStringList, expected);
        Files files = baseFiles();
        for (auto it = changed.cbegin(); it != changed.cend(); ++it)
            files.insert(it.key(), it.value());
        QList<Target> graph = baseTargets();
        // For example, "+grpc lib/mid/grpc/client.cpp" adds a STATIC_LIBRARY grpc in folder
        // lib/mid/grpc that builds that one file and links low.
        if (targets.startsWith('+')) {
            const QStringList f = targets.mid(1).split(' ');
            graph << Target{f.at(0), "STATIC_LIBRARY", QFileInfo(f.at(1)).path(), {f.at(1)}, {"."}, {"low"}};
        } else if (targets.startsWith('-')) {
            graph.removeIf([&](const Target& t) { return t.name == targets.mid(1); });
        } else if (!targets.isEmpty()) {
            // For example, "test_mid+includes lib/top" gives the target test_mid, what "includes"
            // and value "lib/top". The value is everything after the first space of the whole
            // string, so target names must have no spaces.
            Target& t = targetNamed(graph, targets.section('+', 0, 0));
            const QString what = targets.section('+', 1).section(' ', 0, 0);
            const QString value = targets.section(' ', 1);
            (what == "links" ? t.links : what == "includes" ? t.includeDirs : t.sources) << value;
        }

        QTemporaryDir dir;
        QVERIFY(writeTree(dir.path(), files));
        // With an empty git value the temporary tree is listed from disk.
        LayerLint::Input input{dir.path(), LayerLint::trackedFiles(dir.path(), QString()), baseOrder(),
                               graph};
        // The test header under tests/ must be listed, or the test-header case would pass without
        // checking anything.
        QVERIFY(input.files.contains("tests/t/helper.h"));
        QCOMPARE(LayerLint::check(input), expected);
    }

    // A library's folder may hold another library's folder only when no library of a folder
    // elsewhere lies between the two in the order.
    void folderHoldingTwoFloors_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("expected");
        // Order low, side, inner, top: inner sits right below top, so lib/top may hold
        // lib/top/inner.
        QTest::newRow("the floor right below, in a sub-folder")
            << "\"low lib/low\" \"side lib/side\" \"inner lib/top/inner\" \"top lib/top\"" << QStringList{};
        // lib/pkg is no library's folder, so it holds no floor; side between low and top does not
        // matter.
        QTest::newRow("sub-folders without a library of their own folder's")
            << "\"low lib/pkg/low\" \"side lib/side\" \"top lib/pkg/top\"" << QStringList{};
        // inner is first and top last, with low and side (both in other folders) between them; the
        // expected message names low.
        QTest::newRow("a floor far below, with another folder between")
            << "\"inner lib/top/inner\" \"low lib/low\" \"side lib/side\" \"top lib/top\""
            << QStringList{"lib/top holds top and inner, with low between them in the library order: give "
                           "each floor its own folder"};
    }
    void folderHoldingTwoFloors() {
        QFETCH(QString, table);
        QFETCH(QStringList, expected);
        QString error;
        const QList<LayerLint::Library> order =
            LayerLint::parseOrder("set(PLOVERA_LIBRARIES " + table + ")", &error);
        QVERIFY2(!order.isEmpty(), qPrintable(error));
        Files files;
        QList<Target> graph;
        // Each library gets one header in its first folder and a target that builds only that
        // header and links nothing. That way only the folder rule can report a problem.
        for (const LayerLint::Library& lib : order) {
            const QString header = lib.folders.first() + "/" + lib.name + ".h";
            files.insert(header, "#pragma once\n");
            graph << Target{lib.name, "STATIC_LIBRARY", lib.folders.first(), {header}, {"."}, {}};
        }
        QTemporaryDir dir;
        QVERIFY(writeTree(dir.path(), files));
        LayerLint::Input input{dir.path(), LayerLint::trackedFiles(dir.path(), QString()), order, graph};
        QCOMPARE(LayerLint::check(input), expected);
    }

    // The tool over a tree with an upward include fails and names it; without it the tree passes.
    void toolFailsOnAnUpwardInclude() {
        QTemporaryDir dir;
        Files files = baseFiles();
        files.insert("lib/mid/mid.cpp", "#include \"lib/mid/mid.h\"\n#include \"lib/top/top.h\"\n");
        QVERIFY(writeTree(dir.path(), files));
        const QString graphFile = dir.filePath("link_graph.txt");
        // The graph file is not a C++ or QML file, so the lint does not list it among the files it
        // checks.
        QVERIFY(writeTree(dir.path(), Files{{"link_graph.txt", graphText(baseTargets())}}));

        auto run = [&](QString* err) {
            QProcess tool;
            // PLOVERA_LAYER_LINT is the tool's path, given at compile time. No --git is passed, so
            // the files are listed from the temporary folder.
            tool.start(QStringLiteral(PLOVERA_LAYER_LINT), {"--source", dir.path(), "--graph", graphFile});
            // If the tool has not finished within 60 seconds, run returns -1, which fails the
            // comparisons below.
            if (!tool.waitForFinished(60000))
                return -1;
            *err = QString::fromUtf8(tool.readAllStandardError());
            return tool.exitCode();
        };
        QString err;
        QCOMPARE(run(&err), 1);
        QVERIFY2(
            err.contains(
                "lib/mid/mid.cpp: includes lib/top/top.h of top, which is above mid in the library order"),
            qPrintable(err));

        // Rewriting mid.cpp alone removes the upward include; the rest of the tree and the graph
        // stay as they were.
        QVERIFY(writeTree(dir.path(), Files{{"lib/mid/mid.cpp", "#include \"lib/mid/mid.h\"\n"}}));
        QCOMPARE(run(&err), 0);
        // A passing run writes its count line to stdout, so stderr must be empty.
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }
};

// The tests need no GUI, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestLayerLint)
#include "test_layer_lint.moc"
