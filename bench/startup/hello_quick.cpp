// The peer of the start-up figures: a plain Qt Quick Controls window with one label, started and
// measured the way bench_startup measures the application (PLOVERA_STARTUP_REPORT=1 and
// --quit-after-start=<ms> behave alike). With --font-family=<family> the label is drawn in that
// family, and with --bold a second label in its bold face: the peer then loads the text fonts that
// the application's first screen loads.
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QSet>
#include <QTimer>

#include <algorithm>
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
// The value of `key` ("Pss:", "Private_Dirty:") in the process's memory totals, in KiB; -1 where
// the system does not tell.
long long memoryTotalKb(const QByteArray& key) {
    QFile f(QStringLiteral("/proc/self/smaps_rollup"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
// The files mapped into this process (for the start-up figures), by path, from one reading of
// its memory map: the shared libraries and the font files.
struct MappedFiles {
    QList<QByteArray> libraries;
    QList<QByteArray> fonts;
};
MappedFiles mappedFiles() {
    QFile f(QStringLiteral("/proc/self/maps"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QSet<QByteArray> libraries;
    QSet<QByteArray> fonts;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QByteArray path = line.mid(slash);
        const QByteArray lower = path.toLower();
        if (lower.endsWith(".ttf") || lower.endsWith(".otf") || lower.endsWith(".ttc"))
            fonts.insert(path);
        else if (path.indexOf(".so") > 0)
            libraries.insert(path);
    }
    const auto sorted = [](const QSet<QByteArray>& set) {
        QList<QByteArray> list = set.values();
        std::sort(list.begin(), list.end());
        return list;
    };
    return {sorted(libraries), sorted(fonts)};
}
} // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QGuiApplication app(argc, argv);
    int quitAfter = 0;
    QString fontFamily;
    bool bold = false;
    for (const QString& a : app.arguments()) {
        if (a.startsWith(QLatin1String("--quit-after-start=")))
            quitAfter = a.section(QLatin1Char('='), 1).toInt();
        else if (a.startsWith(QLatin1String("--font-family=")))
            fontFamily = a.section(QLatin1Char('='), 1);
        else if (a == QLatin1String("--bold"))
            bold = true;
    }
    QQmlApplicationEngine engine;
    QByteArray content = R"(Label { anchors.centerIn: parent; text: "hello" })";
    if (!fontFamily.isEmpty()) {
        // Only the faces asked for: a label that is merely hidden still loads its font.
        engine.rootContext()->setContextProperty(QStringLiteral("helloFont"), fontFamily);
        content = R"(Column {
        anchors.centerIn: parent
        Label { text: "hello"; font.family: helloFont }
        )" + QByteArray(bold ? R"(Label { text: "hello"; font.family: helloFont; font.bold: true })" : "") +
                  "\n    }";
    }
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    visible: true
    width: 375
    height: 812
    title: "hello"
    )" + content + R"(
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
                const long long rssKb = residentKb(); // before the reading of the file lists
                const long long privateKb = memoryTotalKb("Private_Dirty:");
                const long long pssKb = memoryTotalKb("Pss:");
                const MappedFiles mapped = mappedFiles();
                std::printf("first_frame_ms: %lld\nfirst_frame_at_ms: %lld\nrss_kb: %lld\nlibraries: %lld\n",
                            static_cast<long long>(firstFrameMs), static_cast<long long>(firstFrameAtMs),
                            rssKb, static_cast<long long>(mapped.libraries.size()));
                std::printf("private_kb: %lld\npss_kb: %lld\n", privateKb, pssKb);
                std::printf("font_paths: %s\n", mapped.fonts.join(' ').constData());
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        },
        Qt::SingleShotConnection);
    return app.exec();
}
