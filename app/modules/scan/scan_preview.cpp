#include "app/modules/scan/scan_preview.h"

#include <QPainter>

ScanPreview::ScanPreview(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(false);
}

void ScanPreview::setScanner(CodeScanner* scanner) {
    if (scanner == m_scanner)
        return;
    disconnect(m_connection);
    m_scanner = scanner;
    if (m_scanner)
        m_connection = connect(m_scanner, &CodeScanner::frameChanged, this, [this] {
            if (!m_hadFrame) {
                m_hadFrame = true;
                emit hasFrameChanged();
            }
            update();
        });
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

void ScanPreview::paint(QPainter* painter) {
    if (!m_scanner || m_scanner->frame().isNull() || width() <= 0 || height() <= 0)
        return;
    const QImage& image = m_scanner->frame();
    const qreal sx = width() / image.width();
    const qreal sy = height() / image.height();
    const qreal scale = m_fitWidth ? sx : qMin(sx, sy);
    const QSizeF size(image.width() * scale, image.height() * scale);
    const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipRect(boundingRect());
    painter->drawImage(target, image);
}
