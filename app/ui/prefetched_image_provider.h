#pragma once

#include <QImage>
#include <QQuickImageProvider>
#include <QSize>
#include <QString>

// "image://prefetched/<asset path>": the asset image decoded at the requested size, its aspect
// ratio kept. A picture the first screen shows can be prefetched: its decoding starts on a worker
// thread while the user interface is still being built, and the view's request takes the result.
class PrefetchedImageProvider : public QQuickImageProvider {
public:
    PrefetchedImageProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // Starts decoding `assetPath` at `size` (in pixels) on the thread pool; the first request of
    // that path and size takes the result.
    static void prefetch(const QString& assetPath, const QSize& size);

    // `assetPath` from the resources, fitted into `size` (when valid) with its aspect ratio kept,
    // premultiplied for drawing; a null image when it cannot be read. Read in the format its
    // suffix names, without loading the image-format plugins.
    static QImage decode(const QString& assetPath, const QSize& size);
};
