// Start-up to the first frame and the resident memory of the idle application, each layout, next to
// a plain Qt Quick Controls window (bench_hello_quick) started the same way in the same run.
// Starts the real application several times (offscreen unless QT_QPA_PLATFORM says otherwise) in a
// fresh home and temporary folder, and prints the figures it reports.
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
    qint64 libraries = -1; // shared libraries mapped when it reports
};

// Starts `program` in a fresh home and temporary folder below `root` with PLOVERA_OS=`os`; it quits
// `idleMs` after its first frame and reports.
std::optional<Sample> runOnce(const QString& program, const QString& root, const QString& os, int idleMs) {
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
    p.start(program, {QStringLiteral("--quit-after-start=%1").arg(idleMs)});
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
    }
    return s;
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
    std::printf("  %-8s %12s %12s %8s %12s %12s %8s %6s %6s\n", "layout", "frame ms", "hello ms", "ratio",
                "RSS MiB", "hello MiB", "ratio", "libs", "hello");
    for (const char* os : {"android", "windows", "linux"}) {
        QTemporaryDir appDir;
        QTemporaryDir helloDir;
        std::vector<qint64> frame, helloFrame, rss, helloRss, libs, helloLibs;
        for (int i = 0; i < runs; ++i) {
            const auto a =
                runOnce(QStringLiteral(PLOVERA_APP_PATH), appDir.path(), QLatin1String(os), idleMs);
            const auto h =
                runOnce(QStringLiteral(HELLO_APP_PATH), helloDir.path(), QLatin1String(os), idleMs);
            if (!a || !h || a->firstFrameMs < 0 || h->firstFrameMs < 0) {
                std::fprintf(stderr, "%s did not start and exit cleanly\n",
                             !a ? "the application" : "the peer");
                return 1;
            }
            frame.push_back(a->firstFrameMs);
            helloFrame.push_back(h->firstFrameMs);
            rss.push_back(a->rssKb);
            helloRss.push_back(h->rssKb);
            libs.push_back(a->libraries);
            helloLibs.push_back(h->libraries);
        }
        std::printf("  %-8s %12.0f %12.0f %7.2fx %12.1f %12.1f %7.2fx %6.0f %6.0f\n", os, median(frame),
                    median(helloFrame), median(frame) / median(helloFrame), median(rss) / 1024,
                    median(helloRss) / 1024, median(rss) / median(helloRss), median(libs), median(helloLibs));
        std::fflush(stdout);
    }
    return 0;
}
