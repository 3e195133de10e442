#include "test_env.h"

#include <QByteArray>
#include <QDir>
#include <QUuid>

#include <cstdlib>

namespace {
QString g_root;
}

namespace TestEnv {

void isolate() {
    QByteArray base = qgetenv("PLOVERA_TEST_TMP");
    if (base.isEmpty())
        base = "/tmp/plovera-tests";
    g_root = QString::fromLocal8Bit(base) + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QStringList dirs = {"home", "data", "config", "cache", "runtime", "tmp"};
    for (const QString& d : dirs)
        QDir().mkpath(g_root + "/" + d);
    QFile::setPermissions(g_root + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto set = [](const char* name, const QString& value) { qputenv(name, value.toLocal8Bit()); };
    set("HOME", g_root + "/home");
    set("XDG_DATA_HOME", g_root + "/data");
    set("XDG_CONFIG_HOME", g_root + "/config");
    set("XDG_CACHE_HOME", g_root + "/cache");
    set("XDG_RUNTIME_DIR", g_root + "/runtime");
    set("TMPDIR", g_root + "/tmp");
}

QString root() {
    return g_root;
}

} // namespace TestEnv
