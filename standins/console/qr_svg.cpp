/*
 * Turns a text into an SVG QR picture: libqrencode builds the module grid, and each dark module
 * becomes a one-unit square in a single path, shifted by the quiet zone and drawn over a white
 * square.
 */
#include "qr_svg.h"

#include <qrencode.h>

#include <memory>

namespace QrSvg {

QByteArray render(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return {};
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code || code->width <= 0)
        return {};
    const int quiet = 4;
    // A 21-module code gives a 29 by 29 viewBox: four blank modules on each side.
    const int side = code->width + 2 * quiet;
    QByteArray path;
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Only the lowest bit of each byte marks a dark module; libqrencode keeps its own
            // flags in the other bits.
            if (code->data[y * code->width + x] & 1)
                path +=
                    'M' + QByteArray::number(x + quiet) + ' ' + QByteArray::number(y + quiet) + "h1v1h-1z";
        }
    }
    const QByteArray s = QByteArray::number(side);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + s + ' ' + s +
           "\" shape-rendering=\"crispEdges\"><rect width=\"" + s + "\" height=\"" + s +
           "\" fill=\"#fff\"/><path fill=\"#000\" d=\"" + path + "\"/></svg>";
}

} // namespace QrSvg
