// The plovera_localnet program: prints where each service listens and "ready", answers, stops on
// SIGTERM with exit code 0, and finds its state again on the next start.
#include "standin_fixture.h"
#include "test_env.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace StandinFixture;

class TestLocalnetProgram : public QObject {
    Q_OBJECT

    // Starts the program on free ports; answers its printed "name: value" lines once it is ready.
    static QMap<QString, QString> start(QProcess& p, const QString& data) {
        // Port 0 for every service lets the program choose free ports; the ports it actually uses
        // are read back from the lines it prints.
        QStringList args{"--data", data};
        for (const char* o : {"--chain-rest-port", "--chain-grpc-port", "--center-port", "--indexer-port",
                              "--faucet-port", "--relay-port", "--doh-port", "--docs-port", "--console-port"})
            args << QLatin1String(o) << "0";
        p.start(QStringLiteral(LOCALNET_PATH), args);
        QMap<QString, QString> lines;
        // Reading goes on while data arrives within 10 s or whole lines are still buffered. If the
        // program goes quiet or exits before "ready", the loop ends and an empty map comes back,
        // which the caller treats as a failed start.
        while (p.waitForReadyRead(10000) || p.canReadLine()) {
            while (p.canReadLine()) {
                const QString line = QString::fromUtf8(p.readLine()).trimmed();
                if (line == QLatin1String("ready"))
                    return lines;
                const qsizetype colon = line.indexOf(QLatin1String(": "));
                if (colon > 0)
                    lines.insert(line.left(colon), line.mid(colon + 2));
            }
        }
        return {};
    }

private slots:
    void startsAnswersStopsAndRestarts() {
        QTemporaryDir dir;
        const QString data = dir.filePath("net");
        QString token;
        // Both runs use the same data directory, so the second run can check that it finds the
        // state the first one wrote.
        for (int run = 0; run < 2; ++run) {
            QProcess p;
            // Separate channels keep stderr out of the lines parsed by start, and let a failed
            // start show stderr alone.
            p.setProcessChannelMode(QProcess::SeparateChannels);
            const QMap<QString, QString> lines = start(p, data);
            QVERIFY2(!lines.isEmpty(), p.readAllStandardError().constData());
            QCOMPARE(lines.value("data"), data);
            QVERIFY2(lines.value("relay").startsWith("ws://127.0.0.1:"), qPrintable(lines.value("relay")));
            for (const char* name : {"center", "indexer", "faucet", "doh", "chain-rest", "chain-grpc"})
                QVERIFY2(lines.value(QLatin1String(name)).startsWith("http://127.0.0.1:"), name);
            const quint16 center = quint16(QUrl(lines.value("center")).port());
            QCOMPARE(statusOf(exchange(center, httpRequest("GET", "/vrek/datasource/x"))), 200);
            // The pages the product links to: the documentation site's three and the console's.
            const quint16 docs = quint16(QUrl(lines.value("docs")).port());
            for (const char* page : {"/files/service.html", "/files/policy.html", "/files/faq.html"}) {
                const QByteArray answer = exchange(docs, httpRequest("GET", page));
                QVERIFY2(statusOf(answer) == 200 && answer.contains("</html>"), page);
            }
            // A path containing ".." must not resolve to a page outside /files/; it gets 404 even
            // though /faq.html exists under /files/.
            QCOMPARE(statusOf(exchange(docs, httpRequest("GET", "/files/../faq.html"))), 404);
            QVERIFY2(lines.value("console").endsWith("/login/"), qPrintable(lines.value("console")));
            const quint16 console = quint16(QUrl(lines.value("console")).port());
            QVERIFY(exchange(console, httpRequest("GET", "/login/")).contains("Plovera console"));
            // The client.ini the program writes must agree with the addresses it printed;
            // console_url is stored without the "/login/" suffix.
            QSettings ini(data + "/client.ini", QSettings::IniFormat);
            QCOMPARE(ini.value("endpoints/docs_url").toString(), lines.value("docs"));
            QCOMPARE(ini.value("endpoints/console_url").toString() + "/login/", lines.value("console"));
            QFile t(data + "/faucet_token");
            QVERIFY(t.open(QIODevice::ReadOnly));
            // The first run records the faucet token, and the second run must find the same token
            // unchanged.
            if (run == 0)
                token = QString::fromLatin1(t.readAll());
            else
                QCOMPARE(QString::fromLatin1(t.readAll()), token);
            ::kill(pid_t(p.processId()), SIGTERM);
            QVERIFY(p.waitForFinished(10000));
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            QCOMPARE(p.exitCode(), 0);
        }
    }

    void refusesABadPort() {
        QProcess p;
        // 70000 is above 65535, the largest port number, so the program must refuse it with exit
        // code 2 before starting anything.
        p.start(QStringLiteral(LOCALNET_PATH), {"--center-port", "70000"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(p.readAllStandardError().contains("--center-port needs a port number"));
    }
};

PLOVERA_TEST_MAIN(TestLocalnetProgram)
#include "test_localnet_program.moc"
