// Start-up to the first frame and the resident memory of the idle application.
// Starts the real application several times (offscreen unless QT_QPA_PLATFORM says otherwise) in a
// fresh home and temporary folder, and prints the figures it reports.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {
struct Sample {
    qint64 firstFrameMs = -1;
    qint64 rssKb = -1;
    qint64 wallMs = -1;
};

std::optional<Sample> runOnce(const QString& root, int idleMs) {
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
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(PLOVERA_APP_PATH, {QStringLiteral("--quit-after-start=%1").arg(idleMs)});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return std::nullopt;
    Sample s;
    s.wallMs = t.elapsed();
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        if (line.startsWith("first_frame_ms: "))
            s.firstFrameMs = line.mid(16).toLongLong();
        else if (line.startsWith("rss_kb: "))
            s.rssKb = line.mid(8).toLongLong();
    }
    return s;
}

qint64 median(std::vector<qint64> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    constexpr int runs = 7;
    std::vector<qint64> firstFrame, wall;
    for (int i = 0; i < runs; ++i) {
        // The first run is a fresh installation; later runs start over the stored state.
        const auto s = runOnce(dir.path(), 0);
        if (!s) {
            std::fprintf(stderr, "the application did not start and exit cleanly\n");
            return 1;
        }
        firstFrame.push_back(s->firstFrameMs);
        wall.push_back(s->wallMs);
    }
    const auto idle = runOnce(dir.path(), 3000);
    if (!idle) {
        std::fprintf(stderr, "the application did not start and exit cleanly\n");
        return 1;
    }
    std::printf("startup runs:                   %d\n", runs);
    std::printf("start to first frame (median):  %lld ms (min %lld, max %lld)\n",
                static_cast<long long>(median(firstFrame)),
                static_cast<long long>(*std::min_element(firstFrame.begin(), firstFrame.end())),
                static_cast<long long>(*std::max_element(firstFrame.begin(), firstFrame.end())));
    std::printf("process start to exit (median): %lld ms\n", static_cast<long long>(median(wall)));
    std::printf("resident memory, idle 3 s:      %lld KiB\n", static_cast<long long>(idle->rssKb));
    return 0;
}
