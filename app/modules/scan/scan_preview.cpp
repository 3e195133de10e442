/*
 * Draws a CodeScanner's latest picture in a Qt Quick item. On each `frameChanged`, the item marks
 * its texture stale and schedules a repaint. `updatePaintNode` uploads a new texture only when the
 * texture is stale, but it recomputes the scaled, centred rectangle on every paint.
 */
#include "app/modules/scan/scan_preview.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

ScanPreview::ScanPreview(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
    setClip(true);
}

void ScanPreview::setScanner(CodeScanner* scanner) {
    if (scanner == m_scanner)
        return;
    // Drops the previous scanner's connection, so its frames no longer mark this item.
    disconnect(m_connection);
    m_scanner = scanner;
    if (m_scanner)
        m_connection = connect(m_scanner, &CodeScanner::frameChanged, this, [this] {
            if (!m_hadFrame) {
                m_hadFrame = true;
                emit hasFrameChanged();
            }
            m_frameDirty = true;
            update();
        });
    // Marked stale even without a scanner, so that the next scanner's frame is uploaded.
    m_frameDirty = true;
    emit scannerChanged();
    emit hasFrameChanged();
    update();
}

void ScanPreview::setFitWidth(bool on) {
    if (on == m_fitWidth)
        return;
    m_fitWidth = on;
    emit fitWidthChanged();
    update();
}

QSGNode* ScanPreview::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGImageNode*>(old);
    if (!m_scanner || m_scanner->frame().isNull() || width() <= 0 || height() <= 0 || !window()) {
        delete node;
        return nullptr;
    }
    const QImage& image = m_scanner->frame();
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        // A fresh node has no texture yet, so the frame must be uploaded whatever the flag said.
        m_frameDirty = true;
    }
    if (m_frameDirty) {
        node->setTexture(window()->createTextureFromImage(image));
        m_frameDirty = false;
    }
    // Scaled to the width (cropped by the item's clip when taller) or fitted whole, centred.
    const qreal sx = width() / image.width();
    const qreal sy = height() / image.height();
    // Example: item 400×300, image 200×300, so sx 2 and sy 1. Fitting the width gives 400×600 at
    // (0, -150), clipped above and below. Fitting the whole gives 200×300 at (100, 0).
    const qreal scale = m_fitWidth ? sx : qMin(sx, sy);
    const QSizeF size(image.width() * scale, image.height() * scale);
    node->setRect(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    return node;
}
