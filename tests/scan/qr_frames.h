#pragma once

// Pictures for the scanner: a text drawn as a QR code (libqrencode) the way a screen or a camera
// shows it, noise and plain frames, and a video file made from a picture with the ffmpeg program.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QString>

#include <qrencode.h>

namespace QrFrames {

// `text` as a QR code, `scale` pixels per module, a quiet zone of 4 modules, dark on light,
// centred on a `canvas` of the given size (the code alone when the canvas is empty).
inline QImage code(const QString& text, int scale = 4, QSize canvas = {}, QColor background = Qt::white) {
    const QByteArray bytes = text.toUtf8();
    QRcode* qr = QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M);
    if (!qr)
        return {};
    const int side = (qr->width + 8) * scale;
    QImage image(canvas.isEmpty() ? QSize(side, side) : canvas, QImage::Format_RGB32);
    image.fill(background);
    QPainter p(&image);
    const QPoint origin((image.width() - side) / 2, (image.height() - side) / 2);
    p.fillRect(QRect(origin, QSize(side, side)), Qt::white);
    for (int y = 0; y < qr->width; ++y)
        for (int x = 0; x < qr->width; ++x)
            if (qr->data[y * qr->width + x] & 1)
                p.fillRect(origin.x() + (x + 4) * scale, origin.y() + (y + 4) * scale, scale, scale,
                           Qt::black);
    p.end();
    QRcode_free(qr);
    return image;
}

// A camera-sized frame of random grey noise (no code in it).
inline QImage noise(QSize size = {640, 480}, quint32 seed = 7) {
    QImage image(size, QImage::Format_Grayscale8);
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x)
            line[x] = uchar(random.bounded(256));
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

// A one-second H.264 video of `picture` at 10 frames per second, written to `path` by the ffmpeg
// program; the error output when it fails.
inline QString writeVideo(const QImage& picture, const QString& path) {
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return QStringLiteral("the ffmpeg program is not installed (scripts/setup.sh installs it)");
    const QString png = path + QStringLiteral(".png");
    if (!picture.save(png))
        return QStringLiteral("cannot write ") + png;
    QProcess run;
    run.start(ffmpeg, {"-y", "-loglevel", "error", "-loop", "1", "-framerate", "10", "-i", png, "-t", "1",
                       "-c:v", "libx264", "-pix_fmt", "yuv420p", path});
    if (!run.waitForFinished(60000) || run.exitCode() != 0)
        return QString::fromUtf8(run.readAllStandardError());
    return {};
}

} // namespace QrFrames
