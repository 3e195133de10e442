// The peer of the start-up figures: a plain Qt Quick Controls window with one label, started and
// measured the way bench_startup measures the application (PLOVERA_STARTUP_REPORT=1 and
// --quit-after-start=<ms> behave alike).
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace {
long long residentKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
// The shared libraries mapped into this process (for the start-up figures).
long long mappedLibraries() {
    QFile f(QStringLiteral("/proc/self/maps"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    QSet<QByteArray> libraries;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash >= 0 && line.indexOf(".so", slash) > 0)
            libraries.insert(line.mid(slash));
    }
    return libraries.size();
}
} // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QGuiApplication app(argc, argv);
    int quitAfter = 0;
    for (const QString& a : app.arguments())
        if (a.startsWith(QLatin1String("--quit-after-start=")))
            quitAfter = a.section(QLatin1Char('='), 1).toInt();
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    visible: true
    width: 375
    height: 812
    title: "hello"
    Label { anchors.centerIn: parent; text: "hello" }
}
)");
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [&] {
            const qint64 firstFrameMs = sinceStart.elapsed();
            const qint64 firstFrameAtMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count();
            QTimer::singleShot(quitAfter, &app, [firstFrameMs, firstFrameAtMs] {
                std::printf("first_frame_ms: %lld\nfirst_frame_at_ms: %lld\nrss_kb: %lld\nlibraries: %lld\n",
                            static_cast<long long>(firstFrameMs), static_cast<long long>(firstFrameAtMs),
                            residentKb(), mappedLibraries());
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        },
        Qt::SingleShotConnection);
    return app.exec();
}
