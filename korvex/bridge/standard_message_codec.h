#pragma once

#include "korvex/codec/wire_format.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QVariant>

// A map whose keys are not all strings (the binary format allows any value as a key).
// Maps with only string keys decode to QVariantMap.
using CodecMap = QList<QPair<QVariant, QVariant>>;

// The standard message codec's binary format (defined once in korvex/codec/wire_format.h, which the
// Windows plugin library shares), values carried as QVariant:
//   null            QVariant() (or std::nullptr_t)
//   bool            bool
//   int32 / int64   any integer type; written as int32 when it fits, else int64;
//                   read back as int (int32) or qlonglong (int64)
//   float64         double (float is widened)
//   string          QString (UTF-8 on the wire)
//   uint8 list      QByteArray
//   int32 list      QList<qint32>
//   int64 list      QList<qint64>
//   float32 list    QList<float>
//   float64 list    QList<double>
//   list            QVariantList (QStringList is written as a list of strings)
//   map             QVariantMap / QVariantHash (string keys) or CodecMap (any keys)
// Numbers are little-endian; sizes use one byte below 254, 254 + uint16 or 255 + uint32;
// typed arrays and float64 values are aligned to their element size from the message start.
class StandardMessageCodec {
public:
    // Throws CodecError for a value of a type the format cannot carry.
    static QByteArray encode(const QVariant& value);
    // Throws CodecError for a truncated, malformed or trailing-garbage message.
    static QVariant decode(const QByteArray& message);

    // Incremental pieces used by the method codec.
    static void writeValue(QByteArray& out, const QVariant& value);
    // Reads one value at `pos` and advances it; throws CodecError on malformed input.
    static QVariant readValue(const QByteArray& in, qsizetype& pos);

    // Deepest nesting of lists and maps accepted when reading (guards the stack).
    static constexpr int kMaxDepth = korvex::codec::kMaxDepth;
};

Q_DECLARE_METATYPE(CodecMap)
