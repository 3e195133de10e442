#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// QR codes drawn with libqrencode. A code is a square of dark and light modules; it is drawn with a
// whole number of pixels per module and no smoothing, so every module edge falls on a pixel edge and
// a camera reads it at any size it is shown at, inside a light quiet zone of `quietModules` modules.
namespace QrCode {

// Modules of the symbol for `text` (8-bit mode, error correction level M, smallest version that
// holds it), row by row, true for dark. Empty when the text is empty or too long for any version.
struct Matrix {
    int size = 0;     // modules per side, without the quiet zone
    QList<bool> dark; // size * size entries
    bool isNull() const { return size == 0; }
    bool at(int x, int y) const { return dark.at(y * size + x); }
};
Matrix encode(const QString& text);

constexpr int kDefaultQuietModules = 4;

// The code of `text` as a square image of (size + 2 * quietModules) * modulePixels pixels: dark
// modules in `dark`, the quiet zone and light modules in `light`. A null image when the text is
// empty or cannot be encoded, or when modulePixels < 1 or quietModules < 0.
QImage render(const QString& text, int modulePixels, int quietModules = kDefaultQuietModules,
              const QColor& dark = Qt::black, const QColor& light = Qt::white);

} // namespace QrCode

// A QML item that draws the code of `text` as large as fits its size in whole pixels per module,
// centred, on `lightColor`; nothing is drawn when the text is empty.
class QrCodeView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int quietModules READ quietModules WRITE setQuietModules NOTIFY quietModulesChanged)
    Q_PROPERTY(QColor darkColor READ darkColor WRITE setDarkColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor lightColor READ lightColor WRITE setLightColor NOTIFY colorsChanged)
    // Modules per side with the quiet zone (0 when nothing is drawn).
    Q_PROPERTY(int moduleCount READ moduleCount NOTIFY textChanged)
    // Device pixels per module at the current size (0 when nothing is drawn or it does not fit).
    Q_PROPERTY(int modulePixels READ modulePixels NOTIFY modulePixelsChanged)
    // Whether the text could be encoded.
    Q_PROPERTY(bool valid READ valid NOTIFY textChanged)
public:
    explicit QrCodeView(QQuickItem* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    int quietModules() const { return m_quiet; }
    void setQuietModules(int modules);
    QColor darkColor() const { return m_dark; }
    void setDarkColor(const QColor& color);
    QColor lightColor() const { return m_light; }
    void setLightColor(const QColor& color);
    int moduleCount() const;
    int modulePixels() const { return m_modulePixels; }
    bool valid() const { return !m_matrix.isNull(); }

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void textChanged();
    void quietModulesChanged();
    void colorsChanged();
    void modulePixelsChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void updateModulePixels();

    QString m_text;
    QrCode::Matrix m_matrix;
    int m_quiet = QrCode::kDefaultQuietModules;
    QColor m_dark = Qt::black;
    QColor m_light = Qt::white;
    int m_modulePixels = 0;
};
