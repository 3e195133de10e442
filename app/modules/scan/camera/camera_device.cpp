/*
 * Implements the library side of `CameraDevice` and its C entry points. A live system camera and a
 * looping media file both feed frames through a `QVideoSink` to the handler given to
 * `setHandlers`, and a separate function turns an image into QR text. `HandledDevice` keeps the
 * two handlers and a context object that the sink and camera connections are bound to, so those
 * connections end with the device. `SystemCamera` rebuilds its `QCamera` whenever it changes
 * facing, carrying over the torch setting and the running state. `MediaFile` only passes frames on
 * while its own active flag is set.
 */
#include "app/modules/scan/camera/camera_device.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QObject>
#include <QVideoFrame>
#include <QVideoSink>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <memory>
#include <optional>
#include <string>

namespace {

// Returns the first input at the wanted position; an unplaced camera matches neither request, so
// it is reached only through the default-input fallback in `useCamera`.
std::optional<QCameraDevice> cameraFacing(bool front) {
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    const QCameraDevice::Position wanted = front ? QCameraDevice::FrontFace : QCameraDevice::BackFace;
    for (const QCameraDevice& d : inputs)
        if (d.position() == wanted)
            return d;
    return std::nullopt;
}

// What both devices share: the handlers, and the object whose thread the sink's and the camera's
// signals are delivered on (the thread that made the device); its end disconnects them.
class HandledDevice : public CameraDevice {
public:
    void setHandlers(FrameHandler frame, ActiveHandler activeChanged) override {
        m_frame = std::move(frame);
        m_activeChanged = std::move(activeChanged);
    }

protected:
    void deliver(const QVideoFrame& frame) {
        const QImage image = frame.toImage();
        if (!image.isNull() && m_frame)
            m_frame(image);
    }
    void notifyActive() {
        if (m_activeChanged)
            m_activeChanged();
    }

    QObject m_context;

private:
    FrameHandler m_frame;
    ActiveHandler m_activeChanged;
};

// The system's cameras through Qt Multimedia.
class SystemCamera final : public HandledDevice {
public:
    SystemCamera() {
        m_session.setVideoSink(&m_sink);
        QObject::connect(&m_sink, &QVideoSink::videoFrameChanged, &m_context,
                         [this](const QVideoFrame& frame) { deliver(frame); });
        // Rear camera first; a system with only a front or an unplaced camera uses that one.
        const bool hasRear = cameraFacing(false).has_value();
        // With no camera at all this becomes `useCamera(false)`, which returns before making a
        // `QCamera`, so `isAvailable` is false.
        useCamera(!hasRear && cameraFacing(true).has_value());
    }

    ~SystemCamera() override {
        if (m_camera)
            m_camera->stop();
        m_session.setCamera(nullptr);
    }

    bool isAvailable() const override { return m_camera != nullptr; }

    bool start() override {
        if (!m_camera)
            return false;
        m_camera->start();
        // Success is judged by the camera's error state read right after `start()`.
        return m_camera->error() == QCamera::NoError;
    }

    void stop() override {
        if (m_camera)
            m_camera->stop();
    }

    bool isActive() const override { return m_camera && m_camera->isActive(); }

    bool torchSupported() const override {
        return m_camera && m_camera->isTorchModeSupported(QCamera::TorchOn);
    }

    void setTorch(bool on) override {
        // The wanted torch state is stored even when unsupported, so `useCamera` can apply it
        // again to the next camera.
        m_torch = on;
        if (m_camera && m_camera->isTorchModeSupported(QCamera::TorchOn))
            m_camera->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
    }

    // Looks for a camera facing the other way; for example, from the rear (`m_front` false) it
    // asks for a front camera.
    bool canSwitch() const override { return cameraFacing(!m_front).has_value(); }

    bool switchFacing() override {
        if (!canSwitch())
            return false;
        useCamera(!m_front);
        return true;
    }

    bool isFrontFacing() const override { return m_front; }

private:
    // Tears the old camera down first (stop, detach from the session, destroy) so the session
    // never refers to a destroyed `QCamera`. `wasActive` is read before that, so a running scan
    // keeps running on the new camera.
    void useCamera(bool front) {
        const bool wasActive = isActive();
        if (m_camera)
            m_camera->stop();
        m_session.setCamera(nullptr);
        m_camera.reset();
        const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
        if (inputs.isEmpty())
            return;
        const std::optional<QCameraDevice> device = cameraFacing(front);
        // True only when a front camera was actually found; otherwise the default input is opened
        // and counts as rear-facing.
        m_front = front && device.has_value();
        m_camera = std::make_unique<QCamera>(device.value_or(QMediaDevices::defaultVideoInput()));
        QObject::connect(m_camera.get(), &QCamera::activeChanged, &m_context, [this] { notifyActive(); });
        m_session.setCamera(m_camera.get());
        setTorch(m_torch);
        if (wasActive)
            m_camera->start();
    }

    QMediaCaptureSession m_session;
    QVideoSink m_sink;
    std::unique_ptr<QCamera> m_camera;
    bool m_front = false;
    bool m_torch = false;
};

// A video or picture file played in a loop, standing in for a camera.
class MediaFile final : public HandledDevice {
public:
    explicit MediaFile(const QUrl& file) : m_file(file) {
        m_player.setVideoSink(&m_sink);
        m_player.setLoops(QMediaPlayer::Infinite);
        QObject::connect(&m_sink, &QVideoSink::videoFrameChanged, &m_context,
                         [this](const QVideoFrame& frame) {
                             // Frames are dropped unless `start` succeeded and `stop` has not been
                             // called since.
                             if (m_active)
                                 deliver(frame);
                         });
    }

    ~MediaFile() override { m_player.stop(); }

    bool isAvailable() const override { return m_file.isValid() && !m_file.isEmpty(); }

    bool start() override {
        if (!isAvailable())
            return false;
        // The source is set only when it differs from the file, so a restart plays the same file
        // without setting it again.
        if (m_player.source() != m_file)
            m_player.setSource(m_file);
        m_player.play();
        // The player's error state right after `play()` decides success; `notifyActive` runs
        // whether or not it succeeded.
        m_active = m_player.error() == QMediaPlayer::NoError;
        notifyActive();
        return m_active;
    }

    void stop() override {
        m_player.stop();
        m_active = false;
        notifyActive();
    }

    bool isActive() const override { return m_active; }
    bool torchSupported() const override { return false; }
    void setTorch(bool) override {}
    bool canSwitch() const override { return false; }
    bool switchFacing() override { return false; }
    bool isFrontFacing() const override { return false; }

private:
    QUrl m_file;
    QVideoSink m_sink;
    QMediaPlayer m_player;
    bool m_active = false;
};

} // namespace

// Unmangled names with default visibility, so the loader can resolve these functions by the names
// in `CameraLibrary`.
#define PLOVERA_CAMERA_EXPORT extern "C" __attribute__((visibility("default")))

PLOVERA_CAMERA_EXPORT int plovera_camera_interface() {
    return CameraLibrary::kCameraInterface;
}

PLOVERA_CAMERA_EXPORT CameraDevice* plovera_camera_open() {
    return new SystemCamera();
}

// The device only stores `file`; whether it can play is learned at `start`.
PLOVERA_CAMERA_EXPORT CameraDevice* plovera_camera_open_file(const QUrl& file) {
    return new MediaFile(file);
}

PLOVERA_CAMERA_EXPORT bool plovera_camera_decode_qr(const QImage& image, QString& text) {
    if (image.isNull())
        return false;
    // One byte per pixel is what the reader works on; converting first keeps every input format
    // (camera frames arrive as RGB32, ARGB or YUV-converted images) on one path.
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // The row stride is passed so that padded scanlines of the converted image are read correctly.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    // The slower search and the rotated attempts let codes that are small or turned in a camera
    // frame still be read.
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return false;
    const std::string decoded = result.text();
    // A valid code with empty text counts as no code, so `true` always comes with non-empty text.
    if (decoded.empty())
        return false;
    text = QString::fromStdString(decoded);
    return true;
}
