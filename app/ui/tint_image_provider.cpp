#include "app/ui/tint_image_provider.h"

#include "app/ui/prefetched_image_provider.h"

#include <QColor>
#include <QPainter>

TintImageProvider::TintImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage TintImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const qsizetype slash = id.indexOf('/');
    // With no slash, or with a colour that cannot be read, the colour is invalid and the picture
    // comes back untinted.
    const QColor color(slash > 0 ? "#" + id.left(slash) : QString());
    QImage image = PrefetchedImageProvider::decode(id.mid(slash + 1), QSize());
    if (image.isNull()) {
        if (size)
            *size = QSize();
        return image;
    }
    if (requestedSize.isValid() && requestedSize.width() > 0 && requestedSize.height() > 0)
        image = image.scaled(requestedSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (color.isValid()) {
        QPainter p(&image);
        // SourceIn keeps each pixel's alpha and takes its colour from the fill.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    if (size)
        *size = image.size();
    return image;
}
