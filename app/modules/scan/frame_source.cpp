/*
 * Chooses and builds the scanner's picture sources: the factory a test installs, or else a camera
 * source. A device-backed source owns a camera library device and turns the device's picture and
 * state callbacks into this class's signals. When no device could be opened, it answers every
 * query with false and ignores every command. Opening a camera or a file first selects the media
 * back end, then checks that the library loaded before asking it for a device. The feeder source
 * emits handed-in pictures only between `start` and `stop`, and it counts start attempts.
 */
#include "app/modules/scan/frame_source.h"

#include "app/base/utils/app_utils.h"
#include "app/modules/scan/camera_library.h"

#include <optional>

namespace {

// A function-local static, so the factory exists at first use; an empty std::function means no
// factory is installed.
FrameSources::Factory& factory() {
    static FrameSources::Factory f;
    return f;
}

} // namespace

namespace FrameSources {

void setFactory(Factory f) {
    factory() = std::move(f);
}

FrameSource* make() {
    if (factory())
        return factory()();
    return new CameraFrameSource();
}

void selectBackend() {
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

} // namespace FrameSources

DeviceFrameSource::DeviceFrameSource(CameraDevice* device, QObject* parent)
    : FrameSource(parent), m_device(device) {
    if (!m_device)
        return;
    // The lambdas capture `this`; the destructor clears them before the owned device is destroyed,
    // so the device cannot call back into a dead source.
    m_device->setHandlers([this](const QImage& frame) { emit frameArrived(frame); },
                          [this] { emit activeChanged(); });
}

DeviceFrameSource::~DeviceFrameSource() {
    // The device stops as it ends; nothing of this source hears of it any more.
    if (m_device)
        m_device->setHandlers({}, {});
}

bool DeviceFrameSource::isAvailable() const {
    return m_device && m_device->isAvailable();
}

bool DeviceFrameSource::start() {
    return m_device && m_device->start();
}

void DeviceFrameSource::stop() {
    if (m_device)
        m_device->stop();
}

bool DeviceFrameSource::isActive() const {
    return m_device && m_device->isActive();
}

bool DeviceFrameSource::torchSupported() const {
    return m_device && m_device->torchSupported();
}

void DeviceFrameSource::setTorch(bool on) {
    if (m_device)
        m_device->setTorch(on);
}

bool DeviceFrameSource::canSwitch() const {
    return m_device && m_device->canSwitch();
}

bool DeviceFrameSource::switchFacing() {
    return m_device && m_device->switchFacing();
}

bool DeviceFrameSource::isFrontFacing() const {
    return m_device && m_device->isFrontFacing();
}

namespace {
// A scan that cannot have its camera library says so (the library's loader has logged why).
bool libraryLoaded() {
    if (!CameraLibrary::failed())
        return true;
    AppUtils::showToasts(CameraLibrary::failureText());
    return false;
}

CameraDevice* openCamera() {
    // The back end is chosen before the library is touched, because `selectBackend` must run
    // before Qt Multimedia is first used.
    FrameSources::selectBackend();
    // When the library failed, the user gets its failure text as a toast, and the null device
    // makes the source unavailable.
    if (!libraryLoaded())
        return nullptr;
    return CameraLibrary::entryPoints().openCamera();
}

CameraDevice* openFile(const QUrl& file) {
    FrameSources::selectBackend();
    if (!libraryLoaded())
        return nullptr;
    return CameraLibrary::entryPoints().openFile(file);
}
} // namespace

CameraFrameSource::CameraFrameSource(QObject* parent) : DeviceFrameSource(openCamera(), parent) {}

MediaFileFrameSource::MediaFileFrameSource(const QUrl& file, QObject* parent)
    : DeviceFrameSource(openFile(file), parent) {}

FeederFrameSource::FeederFrameSource(bool available, QObject* parent)
    : FrameSource(parent), m_available(available) {}

void FeederFrameSource::feed(const QImage& frame) {
    if (m_active)
        emit frameArrived(frame);
}

bool FeederFrameSource::start() {
    // Counted before the checks, so `starts()` reports attempts, failed ones included.
    ++m_starts;
    if (!m_available || failStart)
        return false;
    m_active = true;
    emit activeChanged();
    return true;
}

void FeederFrameSource::stop() {
    m_active = false;
    emit activeChanged();
}

bool FeederFrameSource::switchFacing() {
    if (!m_available)
        return false;
    // Flips the facing flag whether or not the source is started.
    m_front = !m_front;
    return true;
}
