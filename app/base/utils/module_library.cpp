#include "app/base/utils/module_library.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace ModuleLibrary {

bool load(QLibrary& library, const QString& builtPath, QString* error) {
    QString path =
        QCoreApplication::applicationDirPath() + QLatin1Char('/') + QFileInfo(builtPath).fileName();
    if (!QFileInfo::exists(path))
        path = builtPath;
    library.setFileName(path);
    if (library.load())
        return true;
    *error = library.errorString();
    return false;
}

} // namespace ModuleLibrary
