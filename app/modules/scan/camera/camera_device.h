#pragma once

#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>

// The scanner's camera, media-file player and QR reader live in a library of their own
// (plovera_camera), loaded on the first scan: a start that never scans maps neither Qt Multimedia
// (with the audio libraries it brings) nor ZXing. The scanner reaches that library only through
// this header: the interface below and the C entry points that make its objects.

// One camera of the system, or one media file played in a loop, delivering pictures.
class CameraDevice {
public:
    using FrameHandler = std::function<void(const QImage&)>;
    using ActiveHandler = std::function<void()>;

    virtual ~CameraDevice() = default;

    // Called on the thread that made the device, as the pictures and state changes arrive.
    virtual void setHandlers(FrameHandler frame, ActiveHandler activeChanged) = 0;

    virtual bool isAvailable() const = 0;
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual bool torchSupported() const = 0;
    virtual void setTorch(bool on) = 0;
    virtual bool canSwitch() const = 0;
    virtual bool switchFacing() = 0;
    virtual bool isFrontFacing() const = 0;
};

// The entry points of the library, resolved by name. A loader refuses a library whose
// `plovera_camera_interface()` is not `kCameraInterface`.
namespace CameraLibrary {
constexpr int kCameraInterface = 1;
constexpr const char* kInterfaceSymbol = "plovera_camera_interface";
constexpr const char* kOpenCameraSymbol = "plovera_camera_open";
constexpr const char* kOpenFileSymbol = "plovera_camera_open_file";
constexpr const char* kDecodeSymbol = "plovera_camera_decode_qr";

using InterfaceFn = int (*)();
// The rear camera when there is one, else the first; a device that is not available when the
// system has no camera. The caller owns the device.
using OpenCameraFn = CameraDevice* (*)();
// `file` played in a loop.
using OpenFileFn = CameraDevice* (*)(const QUrl& file);
// The text of a QR code in `image`: true with `text` set, false when the picture holds no readable
// code or the code carries no text.
using DecodeFn = bool (*)(const QImage& image, QString& text);
} // namespace CameraLibrary
