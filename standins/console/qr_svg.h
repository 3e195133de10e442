#pragma once

#include <QByteArray>
#include <QString>

// The QR code of a text (libqrencode, 8-bit data, error correction M) as an SVG picture with a
// quiet zone of four modules; empty when the text does not fit a code.
namespace QrSvg {
QByteArray render(const QString& text);
}
