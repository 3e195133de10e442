#pragma once

#include "app/modules/scan/camera/camera_device.h"

#include <QString>

namespace CameraLibrary {

// The entry points of the scanner's camera library, loaded on the first call; all null, with the
// reason in `error`, when the library cannot be loaded (the scanner then has no camera and reads no
// picture, and the log says why).
struct EntryPoints {
    OpenCameraFn openCamera = nullptr;
    OpenFileFn openFile = nullptr;
    DecodeFn decode = nullptr;
    QString error;
};

const EntryPoints& entryPoints();

// Whether the library could not be loaded (after loading it when it is not yet), and the message
// the scanner then shows, in the user's language.
bool failed();
QString failureText();

} // namespace CameraLibrary
