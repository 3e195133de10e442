/*
 * Binds the shared wire format to QVariant. QtValueModel defines how decoded values become
 * QVariants and how QVariants are written. StandardMessageCodec runs the shared Reader, Writer and
 * ValueDecoder with that model, and qtCodecCall turns the shared codec's failures into CodecError.
 */
#include "korvex/bridge/standard_message_codec.h"

#include "korvex/bridge/korvex_error.h"
#include "korvex/bridge/standard_codec_model.h"
#include "korvex/codec/wire_format.h"

#include <QVariantHash>
#include <QVariantMap>

#include <limits>

namespace wire = korvex::codec;

QVariant QtValueModel::string(std::string_view utf8) {
    // The size is passed explicitly because a string_view need not end in a NUL, and this also
    // keeps any embedded NULs.
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QVariant QtValueModel::bytes(const std::uint8_t* p, std::size_t n) {
    return QByteArray(reinterpret_cast<const char*>(p), static_cast<qsizetype>(n));
}

// With any non-text key, the pairs keep their order and duplicates in a CodecMap. An all-text or
// empty map is re-keyed into a QVariantMap, which sorts the keys and keeps the last value for a
// repeated key: pairs ("b",1),("a",2),("b",3) read as {"a":2,"b":3}.
QVariant QtValueModel::finishMap(Map&& pairs) {
    for (const auto& pair : pairs) {
        if (pair.first.typeId() != QMetaType::QString)
            return QVariant::fromValue(pairs);
    }
    QVariantMap map;
    for (const auto& [k, v] : pairs)
        map.insert(k.toString(), v);
    return map;
}

template <typename Buffer> void QtValueModel::write(wire::Writer<Buffer>& w, const QVariant& value) {
    const int type = value.typeId();
    switch (type) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        w.null();
        return;
    case QMetaType::Bool:
        w.boolean(value.toBool());
        return;
    // Signed and small integer types are widened to 64 bits. UInt always fits in qint64, so it
    // needs no range check.
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        w.integer(value.toLongLong());
        return;
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        // Example: 9223372036854775807 (2^63−1) is written, while 9223372036854775808 throws
        // because it has no signed 64-bit form.
        if (u > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            throw CodecError(QStringLiteral("Integer too large to encode"));
        w.integer(static_cast<qint64>(u));
        return;
    }
    case QMetaType::Double:
    // A lone float is written as float64; 32-bit floats are written only inside a QList<float>.
    case QMetaType::Float:
        w.float64(value.toDouble());
        return;
    case QMetaType::QString: {
        const QByteArray utf8 = value.toString().toUtf8();
        w.string(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
        return;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        w.bytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        return;
    }
    case QMetaType::QStringList: {
        const QStringList list = value.toStringList();
        w.listHeader(static_cast<std::size_t>(list.size()));
        for (const QString& s : list)
            write(w, s);
        return;
    }
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        w.listHeader(static_cast<std::size_t>(list.size()));
        for (const QVariant& v : list)
            write(w, v);
        return;
    }
    // A QVariantMap is written in its sorted key order, and a QVariantHash in its hash iteration
    // order.
    case QMetaType::QVariantMap:
        writeMap(w, value.toMap());
        return;
    case QMetaType::QVariantHash:
        writeMap(w, value.toHash());
        return;
    default:
        break;
    }
    // The typed-list and CodecMap ids come from qMetaTypeId at run time, so they are compared here
    // instead of appearing as case labels.
    if (type == qMetaTypeId<QList<qint32>>()) {
        const auto list = value.value<QList<qint32>>();
        w.int32List(list.constData(), static_cast<std::size_t>(list.size()));
    } else if (type == qMetaTypeId<QList<qint64>>()) {
        const auto list = value.value<QList<qint64>>();
        w.int64List(list.constData(), static_cast<std::size_t>(list.size()));
    } else if (type == qMetaTypeId<QList<float>>()) {
        const auto list = value.value<QList<float>>();
        w.float32List(list.constData(), static_cast<std::size_t>(list.size()));
    } else if (type == qMetaTypeId<QList<double>>()) {
        const auto list = value.value<QList<double>>();
        w.float64List(list.constData(), static_cast<std::size_t>(list.size()));
    } else if (type == qMetaTypeId<CodecMap>()) {
        const CodecMap map = value.value<CodecMap>();
        w.mapHeader(static_cast<std::size_t>(map.size()));
        for (const auto& [k, v] : map) {
            write(w, k);
            write(w, v);
        }
    } else {
        throw CodecError(QStringLiteral("Unsupported value type: %1").arg(QLatin1String(value.typeName())));
    }
}

template <typename Buffer, typename M> void QtValueModel::writeMap(wire::Writer<Buffer>& w, const M& map) {
    w.mapHeader(static_cast<std::size_t>(map.size()));
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        write(w, it.key());
        write(w, it.value());
    }
}

// Instantiates write for QByteArray here, matching the extern declaration in
// standard_codec_model.h.
template void QtValueModel::write<QByteArray>(wire::Writer<QByteArray>&, const QVariant&);

void StandardMessageCodec::writeValue(QByteArray& out, const QVariant& value) {
    korvex::qtCodecCall([&] {
        wire::Writer<QByteArray> w(out);
        QtValueModel::write(w, value);
    });
}

// Reads one value starting at pos and moves pos just past it, leaving any following bytes to the
// caller. If decoding throws, the assignment to pos is skipped and pos keeps its old value.
QVariant StandardMessageCodec::readValue(const QByteArray& in, qsizetype& pos) {
    return korvex::qtCodecCall([&] {
        wire::Reader reader(in.constData(), static_cast<std::size_t>(in.size()),
                            static_cast<std::size_t>(pos));
        QVariant v = wire::ValueDecoder<QtValueModel>(reader).read();
        pos = static_cast<qsizetype>(reader.position());
        return v;
    });
}

QByteArray StandardMessageCodec::encode(const QVariant& value) {
    QByteArray out;
    writeValue(out, value);
    return out;
}

QVariant StandardMessageCodec::decode(const QByteArray& message) {
    // An empty message becomes an invalid QVariant without running the reader.
    if (message.isEmpty())
        return {};
    return korvex::qtCodecCall([&] {
        wire::Reader reader(message.constData(), static_cast<std::size_t>(message.size()));
        QVariant v = wire::ValueDecoder<QtValueModel>(reader).read();
        // readValue has no such step, whereas decode passes the reader to expectEnd once its
        // single value is read.
        reader.expectEnd("message");
        return v;
    });
}
