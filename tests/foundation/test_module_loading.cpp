// The on-first-use modules are loaded only from the program's own folder or from ../lib/plovera
// beside it, and only when no other user can change them. Each case copies module_probe into a
// prepared folder, places a module (a planted one whose constructor writes a marker, the real one,
// or none), and runs the flow that needs it: what the user sees (the toast, the flow's error) and
// the file log line, and whether the planted code ran.
#include "test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <pwd.h>

namespace {

const QString kCameraFile = QStringLiteral(PLOVERA_CAMERA_FILE_NAME);
const QString kGrpcFile = QStringLiteral(PLOVERA_GRPC_FILE_NAME);
const QString kCameraToast =
    QStringLiteral("toast: The camera and code reading cannot start: a part of Plovera is "
                   "missing or not safe to load. Please reinstall Plovera.");
const QString kCameraToastZh =
    QStringLiteral("toast: ") +
    QString::fromUtf8(
        "无法启动摄像头和二维码识别：Plovera 的一个组件缺失或不能安全加载。请重新安装 Plovera。");

// Where the probe and the module go, and who owns what.
enum class Place { beside, installed };
enum class Module { none, planted, real, linkToPlanted };

struct Setup {
    Place place = Place::beside;
    Module module = Module::planted;
    bool folderOfNobody = false; // the module's folder belongs to another user
    bool folderWritable = false; // every user may write the module's folder
    bool fileOfNobody = false;   // the module file belongs to another user
    bool fileWritable = false;   // every user may write the module file
    bool chinese = false;        // the user's language
};

bool chownToNobody(const QString& path) {
    const passwd* nobody = ::getpwnam("nobody");
    return nobody && ::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid) == 0;
}

bool placeProgram(const QString& from, const QString& to) {
    // A hard link when the folders share a file system; a copy otherwise.
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ||
           QFile::copy(from, to);
}

struct Run {
    QByteArray output;
    QString log;
    bool plantedRan = false;
};

} // namespace

Q_DECLARE_METATYPE(Setup)

class TestModuleLoading : public QObject {
    Q_OBJECT

    // Prepares `setup` below `root`, runs the probe for `flow` and answers what it showed.
    Run run(const QString& root, const QString& flow, const QString& moduleFile, const Setup& setup) {
        const QString exeDir = setup.place == Place::beside ? root + "/app" : root + "/app/bin";
        const QString moduleDir = setup.place == Place::beside ? exeDir : root + "/app/lib/plovera";
        [&] {
            QVERIFY(QDir().mkpath(exeDir));
            QVERIFY(QDir().mkpath(moduleDir));
            QVERIFY(placeProgram(QStringLiteral(PLOVERA_PROBE_PATH), exeDir + "/module_probe"));
            const QString module = moduleDir + "/" + moduleFile;
            switch (setup.module) {
            case Module::none:
                break;
            case Module::planted:
                QVERIFY(QFile::copy(QStringLiteral(PLOVERA_PLANTED_PATH), module));
                break;
            case Module::real:
                QVERIFY(QFile::copy(flow == "camera" ? QStringLiteral(PLOVERA_CAMERA_PATH)
                                                     : QStringLiteral(PLOVERA_GRPC_PATH),
                                    module));
                break;
            case Module::linkToPlanted: {
                // The link itself lies in a safe folder; the file it names does not.
                const QString elsewhere = root + "/elsewhere";
                QVERIFY(QDir().mkpath(elsewhere));
                QVERIFY(QFile::copy(QStringLiteral(PLOVERA_PLANTED_PATH), elsewhere + "/" + moduleFile));
                QVERIFY(chownToNobody(elsewhere));
                QVERIFY(QFile::link(elsewhere + "/" + moduleFile, module));
                break;
            }
            }
            if (setup.module == Module::planted || setup.module == Module::real) {
                QVERIFY(::chmod(QFile::encodeName(module).constData(), setup.fileWritable ? 0777 : 0755) ==
                        0);
                if (setup.fileOfNobody)
                    QVERIFY(chownToNobody(module));
            }
            QVERIFY(::chmod(QFile::encodeName(moduleDir).constData(), setup.folderWritable ? 0777 : 0755) ==
                    0);
            if (setup.folderOfNobody)
                QVERIFY(chownToNobody(moduleDir));
        }();
        Run r;
        if (QTest::currentTestFailed())
            return r;
        const QString marker = root + "/planted-ran";
        const QString logDir = root + "/log";
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PLOVERA_PLANTED_MARKER", marker);
        env.insert("LC_ALL", setup.chinese ? "zh_CN.UTF-8" : "en_US.UTF-8");
        env.remove("LANGUAGE");
        p.setProcessEnvironment(env);
        p.start(exeDir + "/module_probe", {flow, logDir});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            qWarning() << p.readAllStandardError();
            QTest::qFail("the probe did not finish cleanly", __FILE__, __LINE__);
            return r;
        }
        r.output = p.readAllStandardOutput();
        r.plantedRan = QFile::exists(marker);
        QDirIterator logs(logDir, QDir::Files);
        while (logs.hasNext()) {
            QFile f(logs.next());
            if (f.open(QIODevice::ReadOnly))
                r.log += QString::fromUtf8(f.readAll());
        }
        return r;
    }

private slots:
    void initTestCase() {
        if (::geteuid() != 0)
            QSKIP("needs root, to give files and folders to the user nobody");
    }

    void camera_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<bool>("plantedRuns");
        QTest::addColumn<QString>("error"); // part of the loader's reason; empty: the module loads
        const QString notOurs = QStringLiteral("is not the camera library of this build");
        const QString otherUser = QStringLiteral("belongs to another user");
        const QString othersWrite = QStringLiteral("can be changed by other users");
        // The fixture's own check: a planted file in a safe place is loaded, and its code runs.
        QTest::newRow("planted beside, safe folder") << Setup{} << true << notOurs;
        QTest::newRow("planted in lib/plovera of an installation, safe folder")
            << Setup{Place::installed} << true << notOurs;
        QTest::newRow("planted beside, folder of another user, writable by all")
            << Setup{Place::beside, Module::planted, true, true} << false << otherUser;
        QTest::newRow("planted beside, folder of another user")
            << Setup{Place::beside, Module::planted, true} << false << otherUser;
        QTest::newRow("planted beside, folder writable by all")
            << Setup{Place::beside, Module::planted, false, true} << false << othersWrite;
        QTest::newRow("planted beside, file of another user")
            << Setup{Place::beside, Module::planted, false, false, true} << false << otherUser;
        QTest::newRow("planted beside, file writable by all")
            << Setup{Place::beside, Module::planted, false, false, false, true} << false << othersWrite;
        QTest::newRow("planted in lib/plovera, folder of another user, writable by all")
            << Setup{Place::installed, Module::planted, true, true} << false << otherUser;
        QTest::newRow("a link beside to a planted file in a folder of another user")
            << Setup{Place::beside, Module::linkToPlanted} << false << otherUser;
        QTest::newRow("missing") << Setup{Place::beside, Module::none} << false
                                 << kCameraFile + " is missing (looked for in ";
        QTest::newRow("missing, in Chinese")
            << Setup{Place::beside, Module::none, false, false, false, false, true} << false
            << kCameraFile + " is missing (looked for in ";
        QTest::newRow("the real module beside") << Setup{Place::beside, Module::real} << false << QString();
        QTest::newRow("the real module in lib/plovera")
            << Setup{Place::installed, Module::real} << false << QString();
    }
    void camera() {
        QFETCH(Setup, setup);
        QFETCH(bool, plantedRuns);
        QFETCH(QString, error);
        QTemporaryDir root;
        const Run r = run(root.path(), QStringLiteral("camera"), kCameraFile, setup);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(r.plantedRan, plantedRuns);
        if (error.isEmpty()) {
            QVERIFY2(r.output.contains("error: \n"), r.output.constData());
            QVERIFY2(!r.output.contains("toast: "), r.output.constData());
            return;
        }
        QVERIFY2(r.output.contains("error: ") && r.output.contains(error.toUtf8()), r.output.constData());
        // The user is told, and the file log says why.
        const QString toast = setup.chinese ? kCameraToastZh : kCameraToast;
        QVERIFY2(r.output.contains(toast.toUtf8() + "\n"), r.output.constData());
        QVERIFY2(r.log.contains(QStringLiteral("Scanner: no camera and no code reading: ")) &&
                     r.log.contains(error),
                 qPrintable(r.log));
    }

    void grpc_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<bool>("plantedRuns");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << Setup{Place::beside, Module::none} << false
                                 << kGrpcFile + " is missing (looked for in ";
        QTest::newRow("planted beside, folder of another user, writable by all")
            << Setup{Place::beside, Module::planted, true, true} << false
            << QStringLiteral("belongs to another user");
    }
    void grpc() {
        QFETCH(Setup, setup);
        QFETCH(bool, plantedRuns);
        QFETCH(QString, reason);
        QTemporaryDir root;
        const Run r = run(root.path(), QStringLiteral("grpc"), kGrpcFile, setup);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(r.plantedRan, plantedRuns);
        // The broadcast fails with the reason (the flows that broadcast show it as their toast).
        const QByteArray flowError = "error: broadcast failed: the gRPC client cannot be loaded: ";
        QVERIFY2(r.output.contains(flowError) && r.output.contains(reason.toUtf8()), r.output.constData());
        QVERIFY2(r.log.contains(QStringLiteral("Broadcast: no gRPC client: ")) && r.log.contains(reason),
                 qPrintable(r.log));
    }
};

PLOVERA_TEST_MAIN(TestModuleLoading)
#include "test_module_loading.moc"
