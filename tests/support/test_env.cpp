#include "test_env.h"

#include "app/core/keys/crypto_library.h"

#include <QByteArray>
#include <QDir>
#include <QUuid>

#include <cstdlib>

namespace {
QString g_root;
// Room below the 107 bytes of a local socket's path for a test's own folder and a guard's name
// with its data folder's digest ("/g-XXXXXX/instance_checker-" and 16 hex digits).
constexpr qsizetype kMaxTmpPath = 48;
} // namespace

namespace TestEnv {

void isolate() {
    CryptoLibrary::initialiseForProcess();
    QByteArray base = qgetenv("PLOVERA_TEST_TMP");
    if (base.isEmpty())
        base = "/tmp/plovera-tests";
    const QString id = QUuid::createUuid().toString(QUuid::Id128).left(12);
    g_root = QString::fromLocal8Bit(base) + "/" + id;
    const QStringList dirs = {"home", "data", "config", "cache", "runtime", "tmp"};
    for (const QString& d : dirs)
        QDir().mkpath(g_root + "/" + d);
    // Local sockets live in the temporary folder and their paths may hold at most 107 bytes: a deep
    // build folder gets its temporary folder under /tmp instead.
    QString tmp = g_root + "/tmp";
    if (tmp.size() > kMaxTmpPath) {
        tmp = QStringLiteral("/tmp/plovera-tests/") + id;
        QDir().mkpath(tmp);
    }
    QFile::setPermissions(g_root + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto set = [](const char* name, const QString& value) { qputenv(name, value.toLocal8Bit()); };
    set("HOME", g_root + "/home");
    set("XDG_DATA_HOME", g_root + "/data");
    set("XDG_CONFIG_HOME", g_root + "/config");
    set("XDG_CACHE_HOME", g_root + "/cache");
    set("XDG_RUNTIME_DIR", g_root + "/runtime");
    set("TMPDIR", tmp);
}

QString root() {
    return g_root;
}

} // namespace TestEnv
