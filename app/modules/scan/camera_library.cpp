#include "app/modules/scan/camera_library.h"

#include "app/base/utils/file_logger.h"
#include "app/base/utils/module_library.h"

#include <QLibrary>

namespace CameraLibrary {

const EntryPoints& entryPoints() {
    static const EntryPoints loaded = [] {
        EntryPoints e;
        // Never unloaded: the devices it made, and Qt Multimedia's threads, may outlive any owner.
        static QLibrary module;
        if (ModuleLibrary::load(module, QStringLiteral(PLOVERA_CAMERA_MODULE), &e.error)) {
            const auto version = reinterpret_cast<InterfaceFn>(module.resolve(kInterfaceSymbol));
            e.openCamera = reinterpret_cast<OpenCameraFn>(module.resolve(kOpenCameraSymbol));
            e.openFile = reinterpret_cast<OpenFileFn>(module.resolve(kOpenFileSymbol));
            e.decode = reinterpret_cast<DecodeFn>(module.resolve(kDecodeSymbol));
            if (!version || version() != kCameraInterface || !e.openCamera || !e.openFile || !e.decode) {
                e = EntryPoints{};
                e.error = QStringLiteral("%1 is not the camera library of this build").arg(module.fileName());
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
