#pragma once

#include <QQuickImageProvider>

// "image://tint/<rrggbb or aarrggbb>/<asset path>": the asset image with every visible pixel
// painted in the given colour (keeps its alpha), scaled to the requested size. Lets one drawing
// serve the selected, unselected, light and dark states.
class TintImageProvider : public QQuickImageProvider {
public:
    TintImageProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};
