#include "app/modules/scan/code_scanner.h"

#include "app/core/languages/translations.h"
#include "app/modules/scan/camera_library.h"

#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace QrDecoder {

std::optional<QString> decode(const QImage& image) {
    const auto read = CameraLibrary::entryPoints().decode;
    QString text;
    if (!read || !read(image, text))
        return std::nullopt;
    return text;
}

} // namespace QrDecoder

CodeScanner::CodeScanner(FrameSource* source, QObject* parent)
    : QObject(parent), m_source(source ? source : FrameSources::make()) {
    m_source->setParent(this);
    connect(m_source, &FrameSource::frameArrived, this, &CodeScanner::onFrame);
    connect(&m_watcher, &QFutureWatcherBase::finished, this, &CodeScanner::onDecoded);
}

CodeScanner::~CodeScanner() {
    // A decode still running finishes on its worker; its result goes nowhere.
    m_watcher.disconnect(this);
    m_source->stop();
}

bool CodeScanner::cameraAvailable() const {
    return m_source->isAvailable();
}

bool CodeScanner::torchSupported() const {
    return m_source->torchSupported();
}

bool CodeScanner::frontFacing() const {
    return m_source->isFrontFacing();
}

bool CodeScanner::canSwitch() const {
    return m_source->canSwitch();
}

bool CodeScanner::start() {
    if (m_running)
        return true;
    if (!m_source->start())
        return false;
    m_running = true;
    m_lastText.clear();
    emit stateChanged();
    return true;
}

void CodeScanner::stop() {
    if (!m_running)
        return;
    m_source->stop();
    m_running = false;
    m_pending = QImage();
    emit stateChanged();
}

void CodeScanner::setTorch(bool on) {
    if (on == m_torch)
        return;
    m_torch = on;
    m_source->setTorch(on);
    emit stateChanged();
}

bool CodeScanner::switchCamera() {
    const bool switched = m_source->switchFacing();
    if (switched)
        emit stateChanged();
    return switched;
}

void CodeScanner::onFrame(const QImage& image) {
    if (!m_running)
        return;
    m_frame = image;
    emit frameChanged();
    if (m_decoding)
        m_pending = image; // decoded next; a newer picture takes its place
    else
        decode(image);
}

void CodeScanner::decode(const QImage& image) {
    m_decoding = true;
    // The promise is shared with the worker so that it outlives this scanner when the page closes
    // mid-decode.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    m_watcher.setFuture(promise->future());
    promise->start();
    QThreadPool::globalInstance()->start([promise, image] {
        promise->addResult(QrDecoder::decode(image));
        promise->finish();
    });
}

void CodeScanner::onDecoded() {
    m_decoding = false;
    const QFuture<std::optional<QString>> future = m_watcher.future();
    if (!m_running)
        return;
    const std::optional<QString> text = future.resultCount() > 0 ? future.result() : std::nullopt;
    QPointer<CodeScanner> self(this);
    if (text && *text != m_lastText) {
        m_lastText = *text;
        emit codeRead(*text);
    }
    // A handler may have closed the page (and this scanner with it) or stopped the scan; otherwise
    // the newest picture that waited goes next.
    if (self && m_running && !m_pending.isNull()) {
        const QImage next = m_pending;
        m_pending = QImage();
        decode(next);
    }
}

QString noCameraText() {
    return Translations::text(QStringLiteral("scan_no_camera"));
}

QString noCameraAuthorisationText() {
    // A new device shows its pairing address only as a QR code, so without a camera the road that
    // always works is its device key, copied by hand.
    return Translations::text(QStringLiteral("scan_no_camera_manual"));
}
