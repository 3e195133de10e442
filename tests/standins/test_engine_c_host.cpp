// The engine library loaded by a host that is not a Qt application: the C program engine_c_host
// registers a device at the running center, starts the engine and drives its local API.
#include "engine_test_client.h"
#include "running_network.h"
#include "standin_fixture.h"
#include "test_env.h"

#include "app/core/keys/master_key.h"

#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace StandinFixture;

class TestEngineCHost : public QObject {
    Q_OBJECT

private slots:
    void cHostDrivesTheEngine() {
        QTemporaryDir dir;
        RunningNetwork net;
        QString error;
        QVERIFY2(net.start(dir.filePath("net"), &error), qPrintable(error));
        const QString center = net.base("center");

        const Wallet user = walletOf(0x71);
        const Wallet device = walletOf(0x72);
        const QString master = Identity::newMasterKey();
        const int port = EngineTestClient::freePort();
        // The same key goes into engineInfo and, separately, onto the host's command line, so the
        // two values the host receives must match.
        const QString key = QStringLiteral("0d1e2f3a-4b5c-4d6e-8f70-8192a3b4c5d6");
        const QJsonObject info = engineInfo(port, user, device, key, center, master);
        const UserSigned signedPayload = userSigned(user, master, "laptop", "100.64.0.1/32");

        QProcess host;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removing this variable from the child's environment keeps a value set for the test
        // runner from reaching the host and its engine.
        env.remove(QStringLiteral("PLOVERA_ENGINE_NETWORK_MAP"));
        host.setProcessEnvironment(env);
        // The host reads its arguments by position, so this order must match the order
        // engine_c_host expects.
        host.start(QStringLiteral(C_HOST_PATH),
                   {QStringLiteral(BREVOX_PATH), QString::number(port), key, QString::fromUtf8(compact(info)),
                    device.privateKeyHex(), QString::fromUtf8(signedPayload.toJsonText()), center});
        QVERIFY(host.waitForStarted(5000));
        QVERIFY(host.waitForFinished(30000));
        // Both channels are joined so that every failure message below shows the host's whole
        // output.
        const QString output = QString::fromUtf8(host.readAllStandardOutput() + host.readAllStandardError());
        QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0, qPrintable(output));
        QVERIFY(output.contains("devices: ok"));
        // Any Qt warning or mention of QCoreApplication fails the test, because the host is meant
        // to run the engine without a Qt application.
        QVERIFY2(!output.contains("WARNING") && !output.contains("QCoreApplication"), qPrintable(output));
        // The host has exited and took its engine down with it.
        QVERIFY(EngineTestClient::freePort() > 0);
        // Nothing may accept a connection on the engine's port within 500 ms once the host is
        // gone.
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(port));
        QVERIFY(!probe.waitForConnected(500));
    }
};

PLOVERA_TEST_MAIN(TestEngineCHost)
#include "test_engine_c_host.moc"
