// Start-up to the first frame and the resident memory of the idle application, each layout, next to
// a plain Qt Quick Controls window (bench_hello_quick) started the same way in the same run.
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

// For each layout the application and the peer start in turn (interleaved, so a busy machine
// affects both alike), each time quitting 2 s after the first frame; the first run of each layout
// is a fresh installation, later ones start over the stored state.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    constexpr int runs = 11;
    constexpr int idleMs = 2000;
    std::printf("first frame from the process start, resident memory and mapped libraries %d s after it; "
                "medians of %d interleaved cold starts\n",
                idleMs / 1000, runs);
    std::printf("  %-8s %9s %9s %7s %9s %9s %7s %10s %7s %5s %5s\n", "layout", "frame ms", "hello ms",
                "ratio", "RSS MiB", "hello MiB", "ratio", "font hello", "ratio", "libs", "hello");
    QList<QByteArray> fontLines;
    for (const char* os : {"android", "windows", "linux"}) {
        QTemporaryDir appDir;
        QTemporaryDir helloDir;
        QTemporaryDir fontHelloDir;
        std::vector<qint64> frame, helloFrame, rss, helloRss, fontHelloRss, libs, helloLibs;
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
            frame.push_back(a->firstFrameMs);
            helloFrame.push_back(h->firstFrameMs);
            rss.push_back(a->rssKb);
            helloRss.push_back(h->rssKb);
            fontHelloRss.push_back(f->rssKb);
            libs.push_back(a->libraries);
            helloLibs.push_back(h->libraries);
            lastApp = a;
            lastFontHello = f;
        }
        std::printf("  %-8s %9.0f %9.0f %6.2fx %9.1f %9.1f %6.2fx %10.1f %6.2fx %5.0f %5.0f\n", os,
                    median(frame), median(helloFrame), median(frame) / median(helloFrame), median(rss) / 1024,
                    median(helloRss) / 1024, median(rss) / median(helloRss), median(fontHelloRss) / 1024,
                    median(rss) / median(fontHelloRss), median(libs), median(helloLibs));
        std::fflush(stdout);
        fontLines << QByteArray("  ") + os + ": text font \"" + lastApp->textFont +
                         "\"; the application maps " + fileNames(lastApp->fontPaths) + "; the font peer (" +
                         fontPeerArguments(*lastApp).join(' ').toUtf8() + ") " +
                         fileNames(lastFontHello->fontPaths);
    }
    std::printf("font files mapped 2 s after the first frame:\n%s\n", fontLines.join('\n').constData());
    return 0;
}
