#include "app/modules/scan/camera_library.h"

#include "app/base/utils/file_logger.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

namespace CameraLibrary {

// Next to the application first (where it is installed with it), else where the build put it.
const EntryPoints& entryPoints() {
    static const EntryPoints loaded = [] {
        EntryPoints e;
        const QString built = QStringLiteral(PLOVERA_CAMERA_MODULE);
        QString path =
            QCoreApplication::applicationDirPath() + QLatin1Char('/') + QFileInfo(built).fileName();
        if (!QFileInfo::exists(path))
            path = built;
        // Never unloaded: the devices it made, and Qt Multimedia's threads, may outlive any owner.
        static QLibrary module(path);
        if (!module.load()) {
            e.error = module.errorString();
        } else {
            const auto version = reinterpret_cast<InterfaceFn>(module.resolve(kInterfaceSymbol));
            e.openCamera = reinterpret_cast<OpenCameraFn>(module.resolve(kOpenCameraSymbol));
            e.openFile = reinterpret_cast<OpenFileFn>(module.resolve(kOpenFileSymbol));
            e.decode = reinterpret_cast<DecodeFn>(module.resolve(kDecodeSymbol));
            if (!version || version() != kCameraInterface || !e.openCamera || !e.openFile || !e.decode) {
                e = EntryPoints{};
                e.error = QStringLiteral("%1 is not the camera library of this build").arg(path);
            }
        }
        // The application silences Qt's messages: the file log is where a developer looks.
        if (!e.error.isEmpty())
            fLogger().e(QStringLiteral("Scanner: no camera and no code reading: ") + e.error);
        return e;
    }();
    return loaded;
}

} // namespace CameraLibrary
