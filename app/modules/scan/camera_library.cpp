/*
 * Loads the scanner's camera library on first use and hands out its entry points; `failed` and
 * `failureText` let the scanner report a missing or mismatched library. A function-local static
 * makes the load run once and keeps its outcome for the process, so a failed load is not tried
 * again. The log records the reason for any failure.
 */
#include "app/modules/scan/camera_library.h"

#include "app/base/utils/file_logger.h"
#include "app/base/utils/module_library.h"
#include "app/core/languages/translations.h"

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
            // Every symbol must resolve and the interface number must match. Any gap resets all
            // pointers, so a caller never gets a partial set.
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

// The language is chosen by locale prefix only: any locale name starting with "zh" gets the
// Chinese text, and every other locale gets English.
QString failureText() {
    if (Translations::instance().localeName().startsWith(QLatin1String("zh")))
        return QString::fromUtf8(
            "无法启动摄像头和二维码识别：Plovera 的一个组件缺失或不能安全加载。请重新安装 Plovera。");
    return QStringLiteral(
        "The camera and code reading cannot start: a part of Plovera is missing or not safe "
        "to load. Please reinstall Plovera.");
}

bool failed() {
    return !entryPoints().error.isEmpty();
}

} // namespace CameraLibrary
