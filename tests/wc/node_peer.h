/*
 * Runs a peer script under node in the peers directory and collects its standard output, one JSON
 * object per line, into lines as the output arrives. Tests poll lines with waitFor, filter them
 * with all, and dump them with log on failure. The static helpers find node and report what is
 * missing before a peer is started. The process is killed on destruction if it is still running.
 */
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

// An official-SDK peer (js/peer.mjs) run with node; its JSON lines are collected as they come.
class NodePeer {
public:
    static QString node() { return QStandardPaths::findExecutable(QStringLiteral("node")); }
    // The directory comes from a compile definition.
    static QString peersDir() { return QStringLiteral(PLOVERA_WC_PEERS_DIR); }
    // What is missing to run the peers ("" when nothing).
    static QString missing() {
        if (node().isEmpty())
            return QStringLiteral("node is not installed (scripts/setup.sh installs it)");
        if (!QFile::exists(peersDir() +
                           QStringLiteral("/node_modules/@walletconnect/sign-client/package.json")))
            return QStringLiteral("the SDK is not installed in tests/wc/js (scripts/setup.sh installs it)");
        return {};
    }

    explicit NodePeer(const QStringList& args, int timeoutMs = 90000) {
        process = std::make_unique<QProcess>();
        process->setWorkingDirectory(peersDir());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PEER_TIMEOUT_MS"), QString::number(timeoutMs));
        process->setProcessEnvironment(env);
        // Output can arrive in chunks that split a line, so bytes are buffered and only complete
        // lines are parsed; a trailing partial line waits in buffer for the next read. A line that
        // is not a JSON object is kept as an empty object.
        QObject::connect(process.get(), &QProcess::readyReadStandardOutput, process.get(), [this] {
            buffer += process->readAllStandardOutput();
            int nl;
            while ((nl = buffer.indexOf('\n')) >= 0) {
                const QByteArray line = buffer.left(nl);
                buffer.remove(0, nl + 1);
                lines.append(QJsonDocument::fromJson(line).object());
            }
        });
        // Stderr is kept apart so it never mixes into the JSON lines; log reads it.
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->start(node(), QStringList{QStringLiteral("peer.mjs")} + args);
    }
    ~NodePeer() {
        // The wait is bounded at three seconds so teardown cannot hang.
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(3000);
        }
    }

    // The first line of `event`, waiting for it up to `ms`.
    std::optional<QJsonObject> waitFor(const QString& event, int ms = 60000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            // Lines are scanned from the start on each pass, so an event already seen is found
            // again. A fatal line before the event ends the wait with none; one after it does not.
            for (const QJsonObject& l : lines) {
                if (l.value(QStringLiteral("event")).toString() == event)
                    return l;
                if (l.value(QStringLiteral("event")).toString() == QLatin1String("fatal"))
                    return std::nullopt;
            }
            // Waiting runs the event loop, which is what delivers new output to the reader set up
            // in the constructor.
            QTest::qWait(10);
        }
        return std::nullopt;
    }
    QList<QJsonObject> all(const QString& event) const {
        QList<QJsonObject> out;
        for (const QJsonObject& l : lines)
            if (l.value(QStringLiteral("event")).toString() == event)
                out.append(l);
        return out;
    }
    QString log() const {
        QStringList out;
        for (const QJsonObject& l : lines)
            out << QString::fromUtf8(QJsonDocument(l).toJson(QJsonDocument::Compact));
        // Reading stderr consumes it, so a second call shows only what came since the first.
        return out.join(QLatin1Char('\n')) + QLatin1Char('\n') +
               QString::fromUtf8(process->readAllStandardError());
    }

    std::unique_ptr<QProcess> process;
    QByteArray buffer;
    QList<QJsonObject> lines;
};
