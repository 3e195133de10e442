// The journey's eye on the X screen, apart from the application: it grabs a part of the screen as a
// person's screenshot tool would, and reads a QR code off it with ZXing, as a phone's camera would.
//     plovera_eye grab <out.png> <x> <y> <width> <height>
//     plovera_eye qr <x> <y> <width> <height>      prints the code's text, exits 1 when none is read
//     plovera_eye qrfile <picture.png>             the same for a picture (a browser's screenshot)
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <cstdio>
#include <string>

namespace {

QImage grab(char** argv) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const int x = std::atoi(argv[0]), y = std::atoi(argv[1]), w = std::atoi(argv[2]), h = std::atoi(argv[3]);
    return screen->grabWindow(0, x, y, w, h).toImage();
}

int usage() {
    std::fprintf(
        stderr, "usage: plovera_eye grab <out.png> <x> <y> <w> <h> | qr <x> <y> <w> <h> | qrfile <in.png>\n");
    return 2;
}

int readQr(const QImage& image) {
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    if (gray.isNull())
        return 1;
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return 1;
    std::printf("%s\n", result.text().c_str());
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "grab" && argc == 7) {
        const QImage image = grab(argv + 3);
        if (image.isNull() || !image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
            std::fprintf(stderr, "could not grab or save the screen\n");
            return 1;
        }
        return 0;
    }
    if (what == "qr" && argc == 6)
        return readQr(grab(argv + 2));
    if (what == "qrfile" && argc == 3)
        return readQr(QImage(QString::fromLocal8Bit(argv[2])));
    return usage();
}
