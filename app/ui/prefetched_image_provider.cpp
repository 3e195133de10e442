#include "app/ui/prefetched_image_provider.h"

#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QThreadPool>

#include <future>
#include <memory>

namespace {

struct Prefetches {
    QMutex mutex;
    QHash<QString, std::shared_future<QImage>> pending; // by "<width>x<height>/<path>"
};

Prefetches& prefetches() {
    static Prefetches p;
    return p;
}

QString keyOf(const QString& assetPath, const QSize& size) {
    return QStringLiteral("%1x%2/").arg(size.width()).arg(size.height()) + assetPath;
}

} // namespace

PrefetchedImageProvider::PrefetchedImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage PrefetchedImageProvider::decode(const QString& assetPath, const QSize& size) {
    const QString file = QStringLiteral(":/") + assetPath;
    QImageReader reader(file, QFileInfo(file).suffix().toLatin1());
    // The format its suffix names, read by Qt's own reader of it. A reader left to guess asks every
    // image-format plugin first whether it reads that format, which loads all of them (and Qt Svg
    // with its own): 0.4 MB for the first picture of the first screen, which is a PNG.
    reader.setAutoDetectImageFormat(false);
    const QSize original = reader.size();
    if (size.isValid() && !size.isEmpty() && original.isValid())
        reader.setScaledSize(original.scaled(size, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void PrefetchedImageProvider::prefetch(const QString& assetPath, const QSize& size) {
    auto promise = std::make_shared<std::promise<QImage>>();
    {
        Prefetches& p = prefetches();
        QMutexLocker lock(&p.mutex);
        const QString key = keyOf(assetPath, size);
        if (p.pending.contains(key))
            return;
        p.pending.insert(key, promise->get_future().share());
    }
    QThreadPool::globalInstance()->start(
        [promise, assetPath, size] { promise->set_value(decode(assetPath, size)); });
}

QImage PrefetchedImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    std::shared_future<QImage> prefetched;
    {
        Prefetches& p = prefetches();
        QMutexLocker lock(&p.mutex);
        prefetched = p.pending.take(keyOf(id, requestedSize));
    }
    const QImage image = prefetched.valid() ? prefetched.get() : decode(id, requestedSize);
    if (size)
        *size = image.size();
    return image;
}
