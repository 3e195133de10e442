/*
 * Checks a source tree against a layered library order read from a CMake set(PLOVERA_LIBRARIES
 * ...) table: each library owns folders, and a library may include and link only itself and
 * libraries earlier in the order. parseOrder and parseGraph turn the CMake text and a
 * tab-separated target graph into the parts of an Input, trackedFiles lists the files to check,
 * and check hands them all to Checker. Checker indexes files, levels, targets and the targets that
 * build each file once, in its constructor, then runs its checks in a fixed sequence. Problems go
 * into a set and come back as a sorted list, so a message found twice is reported once.
 */
#include "layer_lint.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace LayerLint {

namespace {

// The folders whose files are checked against what their targets link.
const QStringList linkCheckedFolders{QStringLiteral("tests"), QStringLiteral("bench"),
                                     QStringLiteral("standins")};

// The '/' keeps "src/a" from counting as below "src/ab"; the folder itself counts as below itself.
bool isBelow(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// CMake interface libraries compile no sources, so they are left out of the source ownership
// check.
bool isLibrary(const Target& t) {
    return t.type.endsWith(QLatin1String("_LIBRARY")) && t.type != QLatin1String("INTERFACE_LIBRARY");
}

QStringList includesOf(const QString& path) {
    // Only quoted includes match; angle-bracket includes are never resolved. No preprocessing is
    // done, so an include in a disabled #if branch or a block comment still counts.
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+)")re"));
    QStringList out;
    QFile file(path);
    // An unreadable file yields no includes and so no problem.
    if (!file.open(QIODevice::ReadOnly))
        return out;
    while (!file.atEnd()) {
        const QRegularExpressionMatch m = include.match(QString::fromUtf8(file.readLine()));
        if (m.hasMatch())
            out << m.captured(1);
    }
    return out;
}

// Keeps a reference to the Input, which must outlive it; check builds and runs one in a single
// expression.
class Checker {
public:
    explicit Checker(const Input& in) : m_in(in) {
        m_files = QSet<QString>(in.files.cbegin(), in.files.cend());
        // The level of a library is its index in the order; a smaller level lies below a larger
        // one.
        for (qsizetype i = 0; i < in.order.size(); ++i)
            m_level.insert(in.order.at(i).name, int(i));
        for (const Target& t : in.targets) {
            // Pointers into the Input's target list, valid while that list is unchanged; a source
            // built by several targets lists each of them.
            m_targets.insert(t.name, &t);
            for (const QString& s : t.sources)
                m_builtBy[s] << &t;
        }
    }

    QStringList run() {
        checkOrder();
        checkFloors();
        checkTargets();
        for (const QString& f : m_in.files)
            checkLibraryFile(f);
        for (const Target& t : m_in.targets)
            if (!m_level.contains(t.name))
                checkByLinks(t);
        // The sort makes the output independent of hash order.
        QStringList out(m_problems.cbegin(), m_problems.cend());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    // The level of the library whose folders hold `path`, -1 for none.
    int ownerOf(const QString& path) const {
        // The longest matching folder wins, so a nested library beats the one around it: with
        // "app" at level 3 and "app/base" at level 1, "app/base/x.h" gets 1. On equal lengths the
        // earlier level stays.
        int owner = -1;
        qsizetype longest = -1;
        for (qsizetype i = 0; i < m_in.order.size(); ++i)
            for (const QString& folder : m_in.order.at(i).folders)
                if (isBelow(path, folder) && folder.size() > longest) {
                    owner = int(i);
                    longest = folder.size();
                }
        return owner;
    }
    // `level` must be a valid index of the order.
    const QString& nameAt(int level) const { return m_in.order.at(level).name; }

    // Every target that `name` links, directly or through others (itself included).
    const QSet<QString>& closure(const QString& name) {
        // Cached per name. A walk over links: names that are no target of the graph stay in the
        // set but are not expanded.
        auto found = m_closures.find(name);
        if (found != m_closures.end())
            return *found;
        QSet<QString> seen{name};
        QStringList pending{name};
        while (!pending.isEmpty()) {
            const Target* t = m_targets.value(pending.takeLast());
            if (!t)
                continue;
            for (const QString& l : t->links)
                if (!seen.contains(l)) {
                    seen.insert(l);
                    pending << l;
                }
        }
        return *m_closures.insert(name, seen);
    }

    // The tracked file that `include` of `from` names, "" when none does (a generated header, a
    // system header written with quotes). A generated protobuf header stands for its .proto file.
    QString resolve(const QString& from, const QString& include) const {
        // Tried in order: beside the including file, from the root, then each include folder of
        // each target that builds the file; the first tracked path wins.
        QStringList candidates{QDir::cleanPath(QFileInfo(from).path() + QLatin1Char('/') + include),
                               QDir::cleanPath(include)};
        for (const Target* t : m_builtBy.value(from))
            for (const QString& dir : t->includeDirs)
                candidates << QDir::cleanPath(dir + QLatin1Char('/') + include);
        for (const QString& c : candidates)
            if (m_files.contains(c))
                return c;
        // "api/v1.grpc.pb.h" and "api/v1.pb.h" both capture "api/v1", looked for as
        // "<folder>/api/v1.proto" in each library folder in order; the lazy group leaves ".grpc"
        // to the second group.
        static const QRegularExpression generated(QStringLiteral(R"(^(.*?)(\.grpc)?\.pb\.h$)"));
        const QRegularExpressionMatch m = generated.match(include);
        if (m.hasMatch())
            for (const Library& lib : m_in.order)
                for (const QString& folder : lib.folders) {
                    const QString proto =
                        folder + QLatin1Char('/') + m.captured(1) + QStringLiteral(".proto");
                    if (QFileInfo::exists(m_in.root + QLatin1Char('/') + proto))
                        return proto;
                }
        // Callers skip an include that resolves to nothing.
        return {};
    }

    // Reports duplicate names, folders missing on disk, and libraries that are no target unless
    // their first folder's CMakeLists.txt contains "project(".
    void checkOrder() {
        QSet<QString> names;
        for (const Library& lib : m_in.order) {
            if (names.contains(lib.name))
                m_problems << lib.name + QStringLiteral(" has two lines in the library order");
            names.insert(lib.name);
            for (const QString& folder : lib.folders)
                if (!QFileInfo::exists(m_in.root + QLatin1Char('/') + folder))
                    m_problems << lib.name + QStringLiteral(" names ") + folder +
                                      QStringLiteral(", which does not exist");
            // A library of the order is a target of this build, or a project of its own.
            if (!m_targets.contains(lib.name) && !lib.folders.isEmpty()) {
                QFile project(m_in.root + QLatin1Char('/') + lib.folders.first() +
                              QStringLiteral("/CMakeLists.txt"));
                // A plain substring test anywhere in the file, only for the first folder.
                const bool ownProject =
                    project.open(QIODevice::ReadOnly) && project.readAll().contains("project(");
                if (!ownProject)
                    m_problems << lib.name + QStringLiteral(
                                                 " is in the library order but is no target of the build");
            }
        }
    }

    // A library's folder holds, in its sub-folders, only libraries next to it in the order: a
    // sub-folder's library and the folder's own may have between them only libraries that lie in
    // the same folder. Otherwise one folder holds two floors with others in between.
    void checkFloors() {
        // Example: order core "core", net "net", ui "core/ui". For folder "core", ui lies below it
        // and net, between them, does not, so "core holds core and ui, with net between them" is
        // reported.
        const QList<Library>& order = m_in.order;
        auto isFolder = [&](const QString& path) {
            return QFileInfo(m_in.root + QLatin1Char('/') + path).isDir();
        };
        for (qsizetype outer = 0; outer < order.size(); ++outer)
            for (const QString& folder : order.at(outer).folders) {
                // A library may name a single file; only folders can hold others.
                if (!isFolder(folder))
                    continue;
                for (qsizetype inner = 0; inner < order.size(); ++inner) {
                    if (inner == outer)
                        continue;
                    const QStringList& innerFolders = order.at(inner).folders;
                    // Only a library with a folder strictly below this one is compared.
                    if (std::none_of(innerFolders.cbegin(), innerFolders.cend(),
                                     [&](const QString& f) { return f != folder && isBelow(f, folder); }))
                        continue;
                    // The break gives one message per pair, naming the first library between them
                    // that lies outside the folder.
                    for (qsizetype between = std::min(inner, outer) + 1; between < std::max(inner, outer);
                         ++between) {
                        const QStringList& f = order.at(between).folders;
                        // all_of is true for an empty folder list, so a library without folders
                        // between them never triggers a message.
                        if (!std::all_of(f.cbegin(), f.cend(),
                                         [&](const QString& b) { return isBelow(b, folder); })) {
                            m_problems << folder + QStringLiteral(" holds ") + order.at(outer).name +
                                              QStringLiteral(" and ") + order.at(inner).name +
                                              QStringLiteral(", with ") + order.at(between).name +
                                              QStringLiteral(" between them in the library order: give each "
                                                             "floor its own folder");
                            break;
                        }
                    }
                }
            }
    }

    void checkTargets() {
        for (const Target& t : m_in.targets) {
            // -1 for a target without a line in the order.
            const int level = m_level.value(t.name, -1);
            if (isLibrary(t))
                for (const QString& s : t.sources) {
                    // C++ and QML files alike: each QML module is built by the library of its folder.
                    const int owner = m_files.contains(s) ? ownerOf(s) : -1;
                    // A library target outside the order that builds any owned file is reported,
                    // with the hint to give it a line.
                    if (owner >= 0 && owner != level)
                        m_problems << t.name + QStringLiteral(" builds ") + s +
                                          QStringLiteral(", which belongs to ") + nameAt(owner) +
                                          (level < 0
                                               ? QStringLiteral(" (give ") + t.name +
                                                     QStringLiteral(" its own line in the library order)")
                                               : QString());
                }
            // Targets outside the order get their link check from checkByLinks in run.
            if (level >= 0)
                checkLinks(t, level);
        }
        for (const QString& f : m_in.files) {
            // Files under tests, bench and standins need no owning library: their targets' links
            // are checked instead.
            const bool checkedByLinks =
                std::any_of(linkCheckedFolders.cbegin(), linkCheckedFolders.cend(),
                            [&](const QString& folder) { return isBelow(f, folder); });
            if (ownerOf(f) < 0 && !checkedByLinks)
                m_problems << f + QStringLiteral(": lies in no library of the order");
        }
    }

    // The libraries that `lib` links, directly or through targets of no library (an aggregate, a
    // stand-in): each below it. A library's own links are its own line's to answer for.
    void checkLinks(const Target& lib, int level) {
        // Breadth-first. Targets outside the order are expanded, so a library at level 2 linking
        // an aggregate that links a library at level 5 is reported. Libraries of the order are not
        // expanded, and names that are neither are ignored. Seeding `seen` with the library skips
        // a self-link.
        QSet<QString> seen{lib.name};
        QStringList pending = lib.links;
        while (!pending.isEmpty()) {
            const QString linked = pending.takeFirst();
            if (seen.contains(linked))
                continue;
            seen.insert(linked);
            const int other = m_level.value(linked, -1);
            if (other >= level)
                m_problems << lib.name + QStringLiteral(" links ") + linked +
                                  QStringLiteral(", which is not below it in the library order");
            else if (other < 0)
                if (const Target* t = m_targets.value(linked))
                    pending << t->links;
        }
    }

    // A file of a library of the order: its own library, and those below it that its library
    // links; a stand-in's or test's header only through a link.
    void checkLibraryFile(const QString& file) {
        const int level = ownerOf(file);
        // Files outside the order are left to checkByLinks through the targets that build them.
        if (level < 0)
            return;
        const QString& lib = nameAt(level);
        // An order library that is no target is a project of its own, as accepted by checkOrder.
        const bool built = m_targets.contains(lib);
        for (const QString& include : includesOf(m_in.root + QLatin1Char('/') + file)) {
            const QString header = resolve(file, include);
            if (header.isEmpty())
                continue;
            const int owner = ownerOf(header);
            if (owner == level)
                continue;
            // Above is reported even for projects of their own.
            if (owner > level) {
                m_problems << file + QStringLiteral(": includes ") + header + QStringLiteral(" of ") +
                                  nameAt(owner) + QStringLiteral(", which is above ") + lib +
                                  QStringLiteral(" in the library order");
                continue;
            }
            if (!built)
                continue; // a project of its own: the order is all there is to check
            if (!linksFileOf(lib, header, owner))
                m_problems << file + QStringLiteral(": includes ") + header +
                                  (owner >= 0 ? QStringLiteral(" of ") + nameAt(owner) : QString()) +
                                  QStringLiteral(", which ") + lib + QStringLiteral(" does not link");
        }
    }

    // Whether `target` links the library of level `owner` or, for a file of no library, a target
    // that builds `header`.
    bool linksFileOf(const QString& target, const QString& header, int owner) {
        // A header that no target lists among its sources gives false, so including it from a
        // built library is always reported.
        const QSet<QString>& linked = closure(target);
        if (owner >= 0)
            return linked.contains(nameAt(owner));
        const QList<const Target*> builders = m_builtBy.value(header);
        return std::any_of(builders.cbegin(), builders.cend(),
                           [&](const Target* t) { return linked.contains(t->name); });
    }

    // A target of no library of the order: its own files and the test headers they include, each
    // include of a library's header against what the target links.
    void checkByLinks(const Target& target) {
        // Starts from the target's own tracked sources that no library owns, then follows their
        // includes into ownerless headers, such as test helpers; `seen` stops revisits and include
        // cycles.
        QStringList pending;
        for (const QString& s : target.sources)
            if (ownerOf(s) < 0 && m_files.contains(s))
                pending << s;
        QSet<QString> seen(pending.cbegin(), pending.cend());
        while (!pending.isEmpty()) {
            const QString file = pending.takeFirst();
            for (const QString& include : includesOf(m_in.root + QLatin1Char('/') + file)) {
                const QString header = resolve(file, include);
                if (header.isEmpty())
                    continue;
                const int owner = ownerOf(header);
                if (owner < 0) {
                    if (!seen.contains(header)) {
                        seen.insert(header);
                        pending << header;
                    }
                } else if (!linksFileOf(target.name, header, owner)) {
                    m_problems << file + QStringLiteral(" (") + target.name + QStringLiteral("): includes ") +
                                      header + QStringLiteral(" of ") + nameAt(owner) +
                                      QStringLiteral(", which ") + target.name +
                                      QStringLiteral(" does not link");
                }
            }
        }
    }

    const Input& m_in;
    QSet<QString> m_files;
    QHash<QString, int> m_level;
    QHash<QString, const Target*> m_targets;
    QHash<QString, QList<const Target*>> m_builtBy;
    QHash<QString, QSet<QString>> m_closures;
    // A set, so the same message from several paths is reported once.
    QSet<QString> m_problems;
};

} // namespace

// `error` is dereferenced without a test and must be non-null; it is set only on failure, when an
// empty list is returned. Example entry: "core src/core src/util" gives library core with folders
// src/core and src/util.
QList<Library> parseOrder(const QString& cmakeText, QString* error) {
    static const QRegularExpression start(QStringLiteral(R"(^\s*set\s*\(\s*PLOVERA_LIBRARIES\b)"),
                                          QRegularExpression::MultilineOption);
    static const QRegularExpression quoted(QStringLiteral(R"re("([^"]*)")re"));
    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"));
    QList<Library> out;
    const QRegularExpressionMatch m = start.match(cmakeText);
    if (!m.hasMatch()) {
        *error = QStringLiteral("no set(PLOVERA_LIBRARIES ...) table");
        return {};
    }
    // Starts right after the match, so entries on the set( line itself are read too.
    const QStringList lines = cmakeText.mid(m.capturedEnd()).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        QString line = raw;
        // A comment outside the quoted entries ends the line.
        const qsizetype hash = line.indexOf(QLatin1Char('#'));
        // Only the first '#' is tested, and it cuts the line only when an even number of quotes
        // precedes it: `"core src/core" # base` is cut after the entry.
        if (hash >= 0 && line.left(hash).count(QLatin1Char('"')) % 2 == 0)
            line.truncate(hash);
        // The first ')' ends the table; entries after it on that line and all later lines are
        // ignored.
        const qsizetype close = line.indexOf(QLatin1Char(')'));
        const QString entries = close >= 0 ? line.left(close) : line;
        for (auto it = quoted.globalMatch(entries); it.hasNext();) {
            const QStringList fields = it.next().captured(1).split(blanks, Qt::SkipEmptyParts);
            // A name needs at least one folder.
            if (fields.size() < 2) {
                *error = QStringLiteral("a line of the library order is not a library with its folders: ") +
                         raw.trimmed();
                return {};
            }
            Library lib{fields.first(), fields.mid(1)};
            // Cleaned so "src/core/" compares as "src/core" in isBelow.
            for (QString& folder : lib.folders)
                folder = QDir::cleanPath(folder);
            out << lib;
        }
        if (close >= 0)
            break;
    }
    // The list is still returned empty; callers must look at `error`.
    if (out.isEmpty())
        *error = QStringLiteral("the library order is empty");
    return out;
}

QList<Target> parseGraph(const QString& text, QString* error) {
    QList<Target> out;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // The '#' test is on the untrimmed line, so an indented '#' line is parsed as a target and
        // fails.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList f = line.split(QLatin1Char('\t'));
        // Exactly six tab-separated fields and a non-empty first field; any other line aborts the
        // whole parse.
        if (f.size() != 6 || f.at(0).isEmpty()) {
            *error = QStringLiteral("not a target line of the link graph: ") + line;
            return {};
        }
        // The last three fields are ';'-separated lists with empty items dropped.
        auto list = [](const QString& field) { return field.split(QLatin1Char(';'), Qt::SkipEmptyParts); };
        out << Target{f.at(0), f.at(1), f.at(2), list(f.at(3)), list(f.at(4)), list(f.at(5))};
    }
    return out;
}

QStringList check(const Input& input) {
    return Checker(input).run();
}

// Prefers git's list of tracked files, then walks the directory when no git is given or git fails,
// exits non-zero or runs past 60 seconds. Both ways give sorted paths relative to `root`.
QStringList trackedFiles(const QString& root, const QString& git) {
    static const QStringList patterns{QStringLiteral("*.h"), QStringLiteral("*.hpp"), QStringLiteral("*.cpp"),
                                      QStringLiteral("*.cc"), QStringLiteral("*.qml")};
    QStringList out;
    if (!git.isEmpty()) {
        QProcess p;
        // -z gives NUL-separated names, so git does not quote unusual file names.
        p.start(git, QStringList{QStringLiteral("-C"), root, QStringLiteral("ls-files"), QStringLiteral("-z"),
                                 QStringLiteral("--")} +
                         patterns);
        if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) {
            for (const QByteArray& f : p.readAllStandardOutput().split('\0'))
                // A file deleted in the working tree but not yet in the index is not checked.
                if (!f.isEmpty() && QFileInfo::exists(root + QLatin1Char('/') + QString::fromUtf8(f)))
                    out << QString::fromUtf8(f);
            std::sort(out.begin(), out.end());
            return out;
        }
    }
    const QDir base(root);
    QDirIterator it(root, patterns, QDir::Files, QDirIterator::Subdirectories);
    // Only top-level folders are skipped: "build-debug/x.cpp" and ".git/x.h" are,
    // "src/build/x.cpp" is kept.
    static const QRegularExpression skipped(QStringLiteral(R"(^(build[^/]*|\.[^/]+)/)"));
    while (it.hasNext()) {
        const QString rel = base.relativeFilePath(it.next());
        if (!skipped.match(rel).hasMatch())
            out << rel;
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace LayerLint
