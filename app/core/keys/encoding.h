#pragma once

#include <QByteArray>
#include <QString>

// Text encodings used by every key operation: lower-case hex without prefix and standard base64
// with "=" padding. The decoders are strict and throw KeyError with a message naming what was wrong
// (never the value itself, which may be a secret).
namespace Encoding {

QString toHex(const QByteArray& bytes);
// Decodes hex of any case; `what` names the value in the error text ("private key", ...).
// expectedBytes < 0 accepts any length.
QByteArray fromHex(const QString& hex, const char* what, qsizetype expectedBytes = -1);
bool isHex(const QString& text);

QString toBase64(const QByteArray& bytes);
// Decodes standard base64 with padding; anything else throws.
QByteArray fromBase64(const QString& text, const char* what);

// A key text: the base64 text of exactly 32 bytes.
QString toKeyText(const QByteArray& key32);
QByteArray fromKeyText(const QString& keyText);

} // namespace Encoding
