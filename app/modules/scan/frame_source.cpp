#include "app/modules/scan/frame_source.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>

#include <optional>

namespace {

FrameSources::Factory& factory() {
    static FrameSources::Factory f;
    return f;
}

std::optional<QCameraDevice> cameraFacing(bool front) {
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    const QCameraDevice::Position wanted = front ? QCameraDevice::FrontFace : QCameraDevice::BackFace;
    for (const QCameraDevice& d : inputs)
        if (d.position() == wanted)
            return d;
    return std::nullopt;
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

CameraFrameSource::CameraFrameSource(QObject* parent) : FrameSource(parent) {
    FrameSources::selectBackend();
    m_session = std::make_unique<QMediaCaptureSession>();
    m_sink = std::make_unique<QVideoSink>();
    m_session->setVideoSink(m_sink.get());
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, &CameraFrameSource::onFrame);
    // Rear camera first; a system with only a front or an unplaced camera uses that one.
    const bool hasRear = cameraFacing(false).has_value();
    useCamera(!hasRear && cameraFacing(true).has_value());
}

CameraFrameSource::~CameraFrameSource() {
    if (m_camera)
        m_camera->stop();
}

void CameraFrameSource::useCamera(bool front) {
    const bool wasActive = isActive();
    if (m_camera)
        m_camera->stop();
    m_session->setCamera(nullptr);
    m_camera.reset();
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    if (inputs.isEmpty())
        return;
    const std::optional<QCameraDevice> device = cameraFacing(front);
    m_front = front && device.has_value();
    m_camera = std::make_unique<QCamera>(device.value_or(QMediaDevices::defaultVideoInput()));
    connect(m_camera.get(), &QCamera::activeChanged, this, &FrameSource::activeChanged);
    m_session->setCamera(m_camera.get());
    setTorch(m_torch);
    if (wasActive)
        m_camera->start();
}

bool CameraFrameSource::isAvailable() const {
    return m_camera != nullptr;
}

bool CameraFrameSource::start() {
    if (!m_camera)
        return false;
    m_camera->start();
    return m_camera->error() == QCamera::NoError;
}

void CameraFrameSource::stop() {
    if (m_camera)
        m_camera->stop();
}

bool CameraFrameSource::isActive() const {
    return m_camera && m_camera->isActive();
}

bool CameraFrameSource::torchSupported() const {
    return m_camera && m_camera->isTorchModeSupported(QCamera::TorchOn);
}

void CameraFrameSource::setTorch(bool on) {
    m_torch = on;
    if (m_camera && m_camera->isTorchModeSupported(QCamera::TorchOn))
        m_camera->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
}

bool CameraFrameSource::canSwitch() const {
    return cameraFacing(!m_front).has_value();
}

bool CameraFrameSource::switchFacing() {
    if (!canSwitch())
        return false;
    useCamera(!m_front);
    return true;
}

bool CameraFrameSource::isFrontFacing() const {
    return m_front;
}

void CameraFrameSource::onFrame(const QVideoFrame& frame) {
    const QImage image = frame.toImage();
    if (!image.isNull())
        emit frameArrived(image);
}

MediaFileFrameSource::MediaFileFrameSource(const QUrl& file, QObject* parent)
    : FrameSource(parent), m_file(file) {
    FrameSources::selectBackend();
    m_sink = std::make_unique<QVideoSink>();
    m_player = std::make_unique<QMediaPlayer>();
    m_player->setVideoSink(m_sink.get());
    m_player->setLoops(QMediaPlayer::Infinite);
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, &MediaFileFrameSource::onFrame);
}

MediaFileFrameSource::~MediaFileFrameSource() {
    m_player->stop();
}

bool MediaFileFrameSource::isAvailable() const {
    return m_file.isValid() && !m_file.isEmpty();
}

bool MediaFileFrameSource::start() {
    if (!isAvailable())
        return false;
    if (m_player->source() != m_file)
        m_player->setSource(m_file);
    m_player->play();
    m_active = m_player->error() == QMediaPlayer::NoError;
    emit activeChanged();
    return m_active;
}

void MediaFileFrameSource::stop() {
    m_player->stop();
    m_active = false;
    emit activeChanged();
}

bool MediaFileFrameSource::isActive() const {
    return m_active;
}

void MediaFileFrameSource::onFrame(const QVideoFrame& frame) {
    if (!m_active)
        return;
    const QImage image = frame.toImage();
    if (!image.isNull())
        emit frameArrived(image);
}

FeederFrameSource::FeederFrameSource(bool available, QObject* parent)
    : FrameSource(parent), m_available(available) {}

void FeederFrameSource::feed(const QImage& frame) {
    if (m_active)
        emit frameArrived(frame);
}

bool FeederFrameSource::start() {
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
    m_front = !m_front;
    return true;
}
