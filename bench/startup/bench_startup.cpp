// Start-up to the first frame and the memory of the idle application (resident, private dirty and
// proportional), each layout, next to a plain Qt Quick Controls window (bench_hello_quick) started
// the same way in the same run.
// Starts the real application several times (offscreen unless QT_QPA_PLATFORM says otherwise) in a
// fresh home and temporary folder, and prints the figures it reports. A second peer, the same window
// with its text in the application's text font (the system's Chinese font), in its bold face too
// when the application's first screen maps a bold font file, shows how much of the difference in
// memory is the font's.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

namespace {
struct Sample {
    qint64 firstFrameMs = -1; // from the process's start (as the parent started it) to the first frame
    qint64 rssKb = -1;
    qint64 privateKb = -1;       // private dirty memory
    qint64 pssKb = -1;           // proportional set size
    qint64 libraries = -1;       // shared libraries mapped when it reports
    QList<QByteArray> fontPaths; // the font files mapped when it reports
    QByteArray textFont;         // the application's text font family (empty for the peer)
};

// Starts `program` in a fresh home and temporary folder below `root` with PLOVERA_OS=`os`; it quits
// `idleMs` after its first frame and reports.
std::optional<Sample> runOnce(const QString& program, const QString& root, const QString& os, int idleMs,
                              const QStringList& extraArguments = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* d : {"/home", "/tmp", "/run"})
        QDir().mkpath(root + d);
    env.insert("HOME", root + "/home");
    env.insert("TMPDIR", root + "/tmp");
    env.insert("XDG_CONFIG_HOME", root + "/home/.config");
    env.insert("XDG_DATA_HOME", root + "/home/.local/share");
    env.insert("XDG_CACHE_HOME", root + "/home/.cache");
    env.insert("XDG_RUNTIME_DIR", root + "/run");
    if (!env.contains("QT_QPA_PLATFORM"))
        env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_QUICK_CONTROLS_STYLE", "Basic");
    env.insert("PLOVERA_STARTUP_REPORT", "1");
    env.insert("PLOVERA_OS", os);
    p.setProcessEnvironment(env);
    const qint64 startedAtMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count();
    p.start(program, QStringList{QStringLiteral("--quit-after-start=%1").arg(idleMs)} + extraArguments);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return std::nullopt;
    Sample s;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        if (line.startsWith("first_frame_at_ms: "))
            s.firstFrameMs = line.mid(19).toLongLong() - startedAtMs;
        else if (line.startsWith("rss_kb: "))
            s.rssKb = line.mid(8).toLongLong();
        else if (line.startsWith("private_kb: "))
            s.privateKb = line.mid(12).toLongLong();
        else if (line.startsWith("pss_kb: "))
            s.pssKb = line.mid(8).toLongLong();
        else if (line.startsWith("libraries: "))
            s.libraries = line.mid(11).toLongLong();
        else if (line.startsWith("font_paths: "))
            s.fontPaths = line.mid(12).split(' ');
        else if (line.startsWith("text_font: "))
            s.textFont = line.mid(11);
    }
    s.fontPaths.removeAll(QByteArray());
    return s;
}

// The font peer's arguments: the application's text font, and its bold face when the application
// has a bold font file mapped (a file named "...-Bold.<ext>"; "SemiBold" is the buttons' font).
QStringList fontPeerArguments(const Sample& app) {
    QStringList arguments{QStringLiteral("--font-family=") + QString::fromUtf8(app.textFont)};
    for (const QByteArray& path : app.fontPaths) {
        const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
        if (name.contains("-Bold.")) {
            arguments << QStringLiteral("--bold");
            break;
        }
    }
    return arguments;
}

QByteArray fileNames(const QList<QByteArray>& paths) {
    QList<QByteArray> names;
    for (const QByteArray& path : paths)
        names << path.mid(path.lastIndexOf('/') + 1);
    return names.isEmpty() ? QByteArray("none") : names.join(' ');
}

double median(std::vector<qint64> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : double(v[v.size() / 2]);
}
} // namespace

// One figure of the three programs over the runs of a layout.
struct Figure {
    const char* name;
    double scale; // from the reported unit to the printed one
    qint64 Sample::*field;
    std::vector<qint64> app = {}, hello = {}, fontHello = {};

    void add(const Sample& a, const Sample& h, const Sample& f) {
        app.push_back(a.*field);
        hello.push_back(h.*field);
        fontHello.push_back(f.*field);
    }
    void print(const char* os) const {
        const double m = median(app);
        const double mh = median(hello);
        const double mf = median(fontHello);
        std::printf("  %-8s %-12s %9.1f %9.1f %6.2fx %10.1f %6.2fx\n", os, name, m / scale, mh / scale,
                    m / mh, mf / scale, m / mf);
    }
};

// For each layout the application and the peers start in turn (interleaved, so a busy machine
// affects all alike), each time quitting 2 s after the first frame; the first run of each layout
// is a fresh installation, later ones start over the stored state.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    constexpr int runs = 11;
    constexpr int idleMs = 2000;
    std::printf("first frame from the process start; resident, private (dirty) and proportional memory and "
                "mapped libraries %d s after it; medians of %d interleaved cold starts; ratios to the plain "
                "window (hello) and to the font peer\n",
                idleMs / 1000, runs);
    std::printf("  %-8s %-12s %9s %9s %7s %10s %7s\n", "layout", "figure", "app", "hello", "ratio",
                "font peer", "ratio");
    QList<QByteArray> fontLines;
    for (const char* os : {"android", "windows", "linux"}) {
        QTemporaryDir appDir;
        QTemporaryDir helloDir;
        QTemporaryDir fontHelloDir;
        std::vector<Figure> figures{{"frame ms", 1, &Sample::firstFrameMs},
                                    {"RSS MiB", 1024, &Sample::rssKb},
                                    {"private MiB", 1024, &Sample::privateKb},
                                    {"PSS MiB", 1024, &Sample::pssKb},
                                    {"libraries", 1, &Sample::libraries}};
        std::optional<Sample> lastApp, lastFontHello;
        for (int i = 0; i < runs; ++i) {
            const auto a =
                runOnce(QStringLiteral(PLOVERA_APP_PATH), appDir.path(), QLatin1String(os), idleMs);
            const auto h =
                runOnce(QStringLiteral(HELLO_APP_PATH), helloDir.path(), QLatin1String(os), idleMs);
            const auto f = a ? runOnce(QStringLiteral(HELLO_APP_PATH), fontHelloDir.path(), QLatin1String(os),
                                       idleMs, fontPeerArguments(*a))
                             : std::nullopt;
            if (!a || !h || !f || a->firstFrameMs < 0 || h->firstFrameMs < 0 || f->firstFrameMs < 0) {
                std::fprintf(stderr, "%s did not start and exit cleanly\n",
                             !a ? "the application" : "the peer");
                return 1;
            }
            for (Figure& figure : figures)
                figure.add(*a, *h, *f);
            lastApp = a;
            lastFontHello = f;
        }
        for (const Figure& figure : figures)
            figure.print(os);
        std::fflush(stdout);
        fontLines << QByteArray("  ") + os + ": text font \"" + lastApp->textFont +
                         "\"; the application maps " + fileNames(lastApp->fontPaths) + "; the font peer (" +
                         fontPeerArguments(*lastApp).join(' ').toUtf8() + ") " +
                         fileNames(lastFontHello->fontPaths);
    }
    std::printf("font files mapped 2 s after the first frame:\n%s\n", fontLines.join('\n').constData());
    return 0;
}
