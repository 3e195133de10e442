// The QR code renderer and its QML item: geometry of the symbol, the quiet zone, crisp modules and
// the texts that give no code.
#include "../ui/qml_fixture.h"
#include "app/widgets/qr_code.h"

#include <QtTest>

namespace {

// Every pixel of the module square at (mx, my) of the image (quiet zone included) has one colour;
// answers it, or an invalid colour when the square is mixed.
QColor moduleColour(const QImage& image, int mx, int my, int px) {
    const QRgb first = image.pixel(mx * px, my * px);
    for (int y = my * px; y < (my + 1) * px; ++y)
        for (int x = mx * px; x < (mx + 1) * px; ++x)
            if (image.pixel(x, y) != first)
                return {};
    return QColor(first);
}

} // namespace

class TestQrCode : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void symbolSize_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("size");
        // Level M holds 14 bytes in version 1 (21 modules) and 26 in version 2 (25 modules).
        QTest::newRow("one byte") << QStringLiteral("a") << 21;
        QTest::newRow("14 bytes") << QStringLiteral("abcdefghijklmn") << 21;
        QTest::newRow("15 bytes") << QStringLiteral("abcdefghijklmno") << 25;
        // Non-ASCII text is encoded as its UTF-8 bytes: 5 characters, 15 bytes.
        QTest::newRow("utf-8") << QStringLiteral("授权登录新") << 25;
        QTest::newRow("pairing uri")
            << QStringLiteral("wc:7f6e504bfad60b485450578e05678ed3e8e8c4751d3c6160be17160d63ec90f9@2"
                              "?relay-protocol=irn&symKey="
                              "587d5484ce2a2a6ee3ba1962fdd7e8588e06200c46823bd18fbd67def96ad303"
                              "&expiryTimestamp=1705934464")
            << 57; // 187 bytes: version 10 (version 9 holds 180)
    }
    void symbolSize() {
        QFETCH(QString, text);
        QFETCH(int, size);
        const QrCode::Matrix matrix = QrCode::encode(text);
        QCOMPARE(matrix.size, size);
        QCOMPARE(matrix.dark.size(), qsizetype(size) * size);
    }

    void imageGeometryAndQuietZone_data() {
        QTest::addColumn<int>("modulePixels");
        QTest::addColumn<int>("quiet");
        QTest::newRow("1 px, quiet 4") << 1 << 4;
        QTest::newRow("3 px, quiet 4") << 3 << 4;
        QTest::newRow("7 px, quiet 2") << 7 << 2;
        QTest::newRow("5 px, no quiet zone") << 5 << 0;
    }
    void imageGeometryAndQuietZone() {
        QFETCH(int, modulePixels);
        QFETCH(int, quiet);
        const QString text = QStringLiteral("plovera device key");
        const QrCode::Matrix matrix = QrCode::encode(text);
        const QImage image = QrCode::render(text, modulePixels, quiet);
        const int count = matrix.size + 2 * quiet;
        QCOMPARE(image.width(), count * modulePixels);
        QCOMPARE(image.height(), count * modulePixels);

        const QColor black(Qt::black), white(Qt::white);
        for (int my = 0; my < count; ++my) {
            for (int mx = 0; mx < count; ++mx) {
                const QColor colour = moduleColour(image, mx, my, modulePixels);
                QVERIFY2(colour.isValid(),
                         qPrintable(QStringLiteral("module %1,%2 is mixed").arg(mx).arg(my)));
                const bool inSymbol =
                    mx >= quiet && my >= quiet && mx < quiet + matrix.size && my < quiet + matrix.size;
                const bool dark = inSymbol && matrix.at(mx - quiet, my - quiet);
                QCOMPARE(colour, dark ? black : white);
            }
        }
        // The three finder patterns: a dark 7-module ring around a light ring and a dark 3x3 core.
        for (const QPoint corner : {QPoint(0, 0), QPoint(matrix.size - 7, 0), QPoint(0, matrix.size - 7)}) {
            for (int y = 0; y < 7; ++y) {
                for (int x = 0; x < 7; ++x) {
                    const bool ring = x == 0 || y == 0 || x == 6 || y == 6;
                    const bool core = x >= 2 && x <= 4 && y >= 2 && y <= 4;
                    QCOMPARE(matrix.at(corner.x() + x, corner.y() + y), ring || core);
                }
            }
        }
    }

    void coloursAreTheGivenOnes() {
        const QImage image =
            QrCode::render(QStringLiteral("x"), 2, 1, QColor(0x12, 0x34, 0x56), QColor(0xfe, 0xdc, 0xba));
        QCOMPARE(image.pixelColor(0, 0), QColor(0xfe, 0xdc, 0xba)); // quiet zone
        QCOMPARE(image.pixelColor(2, 2), QColor(0x12, 0x34, 0x56)); // finder corner
    }

    void noCode_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("modulePixels");
        QTest::addColumn<int>("quiet");
        QTest::newRow("empty text") << QString() << 4 << 4;
        QTest::newRow("too long for version 40") << QString(2400, QLatin1Char('a')) << 1 << 4;
        QTest::newRow("zero pixels per module") << QStringLiteral("a") << 0 << 4;
        QTest::newRow("negative quiet zone") << QStringLiteral("a") << 2 << -1;
    }
    void noCode() {
        QFETCH(QString, text);
        QFETCH(int, modulePixels);
        QFETCH(int, quiet);
        QVERIFY(QrCode::render(text, modulePixels, quiet).isNull());
    }

    // The item draws whole pixels per module, centred, with only the two colours.
    void viewIsCrisp() {
        QmlFixture fx;
        QQuickWindow* window = fx.load(
            "Rectangle { anchors.fill: parent; color: \"#ff0000\"\n"
            "  QrCodeView { objectName: \"qr\"; x: 10; y: 10; width: 301; height: 301; text: \"hello\" } }",
            400, 400);
        QVERIFY(window);
        auto* view = qobject_cast<QrCodeView*>(fx.find(QStringLiteral("qr")));
        QVERIFY(view);
        QCOMPARE(view->moduleCount(), 29);
        QCOMPARE(view->modulePixels(), 10); // 301 / 29
        const QImage shot = window->grabWindow().convertToFormat(QImage::Format_RGB32);
        const int side = 29 * 10, left = 10 + (301 - side) / 2, top = 10 + (301 - side) / 2;
        const QImage code = shot.copy(left, top, side, side);
        QCOMPARE(code, QrCode::render(QStringLiteral("hello"), 10));
        // The margin left over around the code stays the item's background (not drawn).
        QCOMPARE(shot.pixelColor(10, 10), QColor(0xff, 0, 0));

        view->setProperty("text", QString());
        QCOMPARE(view->moduleCount(), 0);
        QVERIFY(!view->valid());
        const QImage blank = window->grabWindow().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(blank.pixelColor(left + side / 2, top + side / 2), QColor(0xff, 0, 0));
    }
};

QTEST_MAIN(TestQrCode)
#include "test_qr_code.moc"
