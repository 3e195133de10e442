/*
 * Encodes text into a QR module matrix with libqrencode and paints it pixel-exact. encode copies
 * the low bit of each libqrencode data byte into Matrix.dark. draw fills a light image and paints
 * each dark module as a modulePixels square, shifted by the quiet zone. QrCodeView keeps the
 * matrix of its text and recomputes modulePixels when the text, quiet zone or geometry changes.
 * paint draws that image 1:1 in device pixels, centred.
 */
#include "qr_code.h"

#include <QPainter>
#include <QQuickWindow>

#include <qrencode.h>

#include <cmath>
#include <memory>

namespace QrCode {

Matrix encode(const QString& text) {
    Matrix matrix;
    if (text.isEmpty())
        return matrix;
    const QByteArray bytes = text.toUtf8();
    // 8-bit data: the text's bytes are kept as they are (no Kanji or case folding).
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    // A null result means the data did not fit or encoding failed, and leaves the matrix null.
    if (!code || code->width <= 0)
        return matrix;
    matrix.size = code->width;
    matrix.dark.resize(qsizetype(matrix.size) * matrix.size);
    for (qsizetype i = 0; i < matrix.dark.size(); ++i)
        matrix.dark[i] = (code->data[i] & 1) != 0;
    return matrix;
}

static QImage draw(const Matrix& matrix, int modulePixels, int quietModules, const QColor& dark,
                   const QColor& light) {
    if (matrix.isNull() || modulePixels < 1 || quietModules < 0)
        return {};
    // Example: a 21-module symbol with 4 quiet modules at 3 pixels each gives (21 + 8) * 3 = 87
    // pixels per side.
    const int side = (matrix.size + 2 * quietModules) * modulePixels;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(light);
    const QRgb ink = dark.rgb();
    for (int y = 0; y < matrix.size; ++y) {
        for (int x = 0; x < matrix.size; ++x) {
            if (!matrix.at(x, y))
                continue;
            const int left = (x + quietModules) * modulePixels;
            const int top = (y + quietModules) * modulePixels;
            for (int row = top; row < top + modulePixels; ++row) {
                // In RGB32 each pixel is one QRgb, so a module row is a plain fill.
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
                std::fill(line + left, line + left + modulePixels, ink);
            }
        }
    }
    return image;
}

QImage render(const QString& text, int modulePixels, int quietModules, const QColor& dark,
              const QColor& light) {
    if (modulePixels < 1 || quietModules < 0)
        return {};
    return draw(encode(text), modulePixels, quietModules, dark, light);
}

} // namespace QrCode

QrCodeView::QrCodeView(QQuickItem* parent) : QQuickPaintedItem(parent) {
    // With smoothing off, the painted texture keeps module edges sharp.
    setAntialiasing(false);
    setSmooth(false);
    setMipmap(false);
}

void QrCodeView::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    m_matrix = QrCode::encode(text);
    updateModulePixels();
    Q_EMIT textChanged();
    update();
}

void QrCodeView::setQuietModules(int modules) {
    // A negative quiet zone is clamped to 0.
    modules = std::max(0, modules);
    if (modules == m_quiet)
        return;
    m_quiet = modules;
    updateModulePixels();
    Q_EMIT quietModulesChanged();
    // textChanged is also the notify signal of moduleCount, which depends on the quiet zone.
    Q_EMIT textChanged();
    update();
}

void QrCodeView::setDarkColor(const QColor& color) {
    if (color == m_dark)
        return;
    m_dark = color;
    Q_EMIT colorsChanged();
    update();
}

void QrCodeView::setLightColor(const QColor& color) {
    if (color == m_light)
        return;
    m_light = color;
    Q_EMIT colorsChanged();
    update();
}

int QrCodeView::moduleCount() const {
    return m_matrix.isNull() ? 0 : m_matrix.size + 2 * m_quiet;
}

void QrCodeView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    updateModulePixels();
}

void QrCodeView::updateModulePixels() {
    const int count = moduleCount();
    // Example: a 200 x 150 item at ratio 2 gives 300 device pixels; with 29 modules that is 10
    // pixels per module.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const int available = int(std::floor(std::min(width(), height()) * ratio));
    // When there are more modules than device pixels, this is 0 and paint draws nothing.
    const int pixels = count > 0 ? available / count : 0;
    if (pixels == m_modulePixels)
        return;
    m_modulePixels = pixels;
    Q_EMIT modulePixelsChanged();
}

void QrCodeView::paint(QPainter* painter) {
    if (m_matrix.isNull() || m_modulePixels < 1)
        return;
    const QImage image = QrCode::draw(m_matrix, m_modulePixels, m_quiet, m_dark, m_light);
    // Drawn 1:1 in device pixels, centred on a whole device pixel.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // In the example, (400 - 290) / 2 = 55 on the left and (300 - 290) / 2 = 5 on top.
    const int left = (int(std::floor(width() * ratio)) - image.width()) / 2;
    const int top = (int(std::floor(height() * ratio)) - image.height()) / 2;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->setRenderHint(QPainter::Antialiasing, false);
    // Undoes the device pixel ratio so each image pixel lands on one device pixel.
    painter->scale(1.0 / ratio, 1.0 / ratio);
    painter->drawImage(QPoint(left, top), image);
    painter->restore();
}
