/*
 * Encodes QVariant values into a tagged binary format and decodes them back. Each value is one tag
 * byte followed by its payload: lengths use a one-, three- or five-byte size, numbers are
 * little-endian, and floating-point data is padded to its own size, counted from byte 0 of the
 * buffer. writeValue recurses over lists and maps, appending to one shared buffer. Reader walks
 * the input with a position the caller owns, so several values can be read back to back. decode
 * accepts exactly one value, and every failure is thrown as CodecError.
 */
#include "korvex/standard_message_codec.h"

#include "korvex/korvex_error.h"

#include <QVariantHash>
#include <QVariantMap>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// These numbers are the wire bytes written before every value; the reader rejects any other tag
// byte.
enum Tag : quint8 {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kLargeInt = 5,
    kFloat64 = 6,
    kString = 7,
    kUint8List = 8,
    kInt32List = 9,
    kInt64List = 10,
    kFloat64List = 11,
    kList = 12,
    kMap = 13,
    kFloat32List = 14,
};

// Always emits little-endian bytes: on a big-endian host the copy is reversed, so 1 as quint16
// becomes 01 00 on every host.
template <typename T> void putRaw(QByteArray& out, T v) {
    char buf[sizeof(T)];
    std::memcpy(buf, &v, sizeof(T));
    if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN)
        std::reverse(buf, buf + sizeof(T));
    out.append(buf, sizeof(T));
}

// Pads with zero bytes up to a multiple of alignment, measured from the start of out; for example,
// size 5 with alignment 8 appends 3 bytes, and size 8 appends nothing.
void align(QByteArray& out, int alignment) {
    const qsizetype mod = out.size() % alignment;
    if (mod != 0)
        out.append(alignment - mod, '\0');
}

// Lengths below 254 take one byte; lengths up to 0xffff take a 254 marker plus a quint16, and
// larger ones a 255 marker plus a quint32. For example, 300 is written as 254, 2C, 01. A negative
// size or one above the quint32 maximum throws before anything is written.
void writeSize(QByteArray& out, qsizetype size) {
    if (size < 0 || static_cast<quint64>(size) > std::numeric_limits<quint32>::max())
        throw CodecError(QStringLiteral("Value too large to encode"));
    if (size < 254) {
        out.append(static_cast<char>(size));
    } else if (size <= 0xffff) {
        out.append(static_cast<char>(254));
        putRaw<quint16>(out, static_cast<quint16>(size));
    } else {
        out.append(static_cast<char>(255));
        putRaw<quint32>(out, static_cast<quint32>(size));
    }
}

// Picks the narrower encoding: 5 is written as kInt32 in four bytes, while 3000000000 exceeds the
// qint32 maximum and is written as kInt64 in eight.
void writeInteger(QByteArray& out, qint64 v) {
    if (v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max()) {
        out.append(static_cast<char>(kInt32));
        putRaw<qint32>(out, static_cast<qint32>(v));
    } else {
        out.append(static_cast<char>(kInt64));
        putRaw<qint64>(out, v);
    }
}

// The layout is tag, element count, padding, then the raw elements. The padding comes after the
// count so that the first element sits at a multiple of sizeof(T), and Reader::typedList reads the
// parts in the same order.
template <typename T> void writeTypedList(QByteArray& out, Tag tag, const QList<T>& list) {
    out.append(static_cast<char>(tag));
    writeSize(out, list.size());
    align(out, sizeof(T));
    for (const T& v : list)
        putRaw<T>(out, v);
}

// Reading side: every read checks the bytes left before it touches or allocates anything.
class Reader {
public:
    // Keeps references, not copies: the input must outlive the Reader, and every advance is
    // written straight into the caller's position.
    Reader(const QByteArray& in, qsizetype& pos) : m_in(in), m_pos(pos) {}

    // depth counts the containers above this value, starting at 0 for the top value. Each list
    // element and each map key or value goes one level deeper, so a deeply nested message stops
    // with an error instead of recursing without bound.
    QVariant value(int depth) {
        if (depth > StandardMessageCodec::kMaxDepth)
            throw CodecError(QStringLiteral("Malformed message: nesting deeper than %1")
                                 .arg(StandardMessageCodec::kMaxDepth));
        const quint8 tag = byte("value tag");
        switch (tag) {
        case kNull:
            return {};
        case kTrue:
            return true;
        case kFalse:
            return false;
        case kInt32:
            // The tag decides the QVariant type: kInt32 comes back as int and kInt64 as qlonglong,
            // even when the 64-bit value would fit in 32 bits.
            return static_cast<int>(raw<qint32>("int32"));
        case kInt64:
            return static_cast<qlonglong>(raw<qint64>("int64"));
        case kFloat64:
            // This must mirror align(out, 8) in writeValue; positions are counted from byte 0 of
            // the whole input, not from this value's tag.
            skipAlign(8);
            return raw<double>("float64");
        case kLargeInt:
        // Both tags carry a size followed by UTF-8 bytes, and both come back as a QString.
        case kString: {
            const qsizetype n = size();
            need(n, "string");
            const QString s = QString::fromUtf8(m_in.constData() + m_pos, n);
            m_pos += n;
            return s;
        }
        case kUint8List: {
            const qsizetype n = size();
            need(n, "uint8 list");
            const QByteArray b = m_in.mid(m_pos, n);
            m_pos += n;
            return b;
        }
        case kInt32List:
            return QVariant::fromValue(typedList<qint32>("int32 list"));
        case kInt64List:
            return QVariant::fromValue(typedList<qint64>("int64 list"));
        case kFloat32List:
            return QVariant::fromValue(typedList<float>("float32 list"));
        case kFloat64List:
            return QVariant::fromValue(typedList<double>("float64 list"));
        case kList: {
            const qsizetype n = size();
            need(n, "list"); // every element takes at least one byte
            QVariantList list;
            // Because of the check above, reserve never allocates for more elements than there are
            // bytes left, even when the size field reads 4294967295.
            list.reserve(n);
            for (qsizetype i = 0; i < n; ++i)
                list.append(value(depth + 1));
            return list;
        }
        case kMap: {
            const qsizetype n = size();
            // A pair needs at least a key tag and a value tag, so more pairs than half the
            // remaining bytes cannot fit; for example, 10 bytes left allow at most 5 pairs.
            if (n > remaining() / 2)
                truncated("map");
            CodecMap pairs;
            pairs.reserve(n);
            // A map whose keys are all strings decodes to a QVariantMap; any other key, such as an
            // int or a null, keeps the ordered pair list as a CodecMap.
            bool allStrings = true;
            for (qsizetype i = 0; i < n; ++i) {
                QVariant k = value(depth + 1);
                QVariant v = value(depth + 1);
                allStrings = allStrings && k.typeId() == QMetaType::QString;
                pairs.append({std::move(k), std::move(v)});
            }
            if (!allStrings)
                return QVariant::fromValue(pairs);
            QVariantMap map;
            // QVariantMap orders entries by key and keeps one value per key, so a repeated string
            // key ends up with its later value.
            for (const auto& [k, v] : pairs)
                map.insert(k.toString(), v);
            return map;
        }
        default:
            // m_pos - 1 is the offset of the tag byte that was just read.
            throw CodecError(
                QStringLiteral("Malformed message: unknown type tag %1 at byte %2").arg(tag).arg(m_pos - 1));
        }
    }

private:
    qsizetype remaining() const { return m_in.size() - m_pos; }

    [[noreturn]] void truncated(const char* what) const {
        throw CodecError(
            QStringLiteral("Malformed message: truncated %1 at byte %2").arg(QLatin1String(what)).arg(m_pos));
    }

    // Also rejects negative counts, so a caller can pass a size taken straight from the input.
    void need(qsizetype n, const char* what) const {
        if (n < 0 || n > remaining())
            truncated(what);
    }

    quint8 byte(const char* what) {
        need(1, what);
        return static_cast<quint8>(m_in.at(m_pos++));
    }

    // Copies through a buffer instead of casting the pointer, so any byte position can be read,
    // and the bytes are reversed on big-endian hosts to undo putRaw.
    template <typename T> T raw(const char* what) {
        need(sizeof(T), what);
        char buf[sizeof(T)];
        std::memcpy(buf, m_in.constData() + m_pos, sizeof(T));
        if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN)
            std::reverse(buf, buf + sizeof(T));
        m_pos += sizeof(T);
        T v;
        std::memcpy(&v, buf, sizeof(T));
        return v;
    }

    // Inverse of writeSize: a first byte below 254 is the size itself, 254 announces a quint16,
    // and 255 a quint32.
    qsizetype size() {
        const quint8 b = byte("size");
        if (b < 254)
            return b;
        if (b == 254)
            return raw<quint16>("size");
        return static_cast<qsizetype>(raw<quint32>("size"));
    }

    // Skips the zero bytes that align wrote; the contents of the padding are not checked.
    void skipAlign(int alignment) {
        const qsizetype mod = m_pos % alignment;
        if (mod != 0) {
            need(alignment - mod, "alignment padding");
            m_pos += alignment - mod;
        }
    }

    template <typename T> QList<T> typedList(const char* what) {
        const qsizetype n = size();
        skipAlign(sizeof(T));
        // Dividing the remaining bytes avoids multiplying n by the element size. For example, 3
        // int64 values need 24 bytes after the padding.
        if (n > remaining() / static_cast<qsizetype>(sizeof(T)))
            truncated(what);
        QList<T> list;
        list.reserve(n);
        for (qsizetype i = 0; i < n; ++i)
            list.append(raw<T>(what));
        return list;
    }

    const QByteArray& m_in;
    qsizetype& m_pos;
};

} // namespace

// Only appends to out and never clears it, so callers can write several values one after another;
// containers call writeValue again for each element.
void StandardMessageCodec::writeValue(QByteArray& out, const QVariant& value) {
    const int type = value.typeId();
    switch (type) {
    // An invalid QVariant and a nullptr both become kNull, which decodes to an invalid QVariant.
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        out.append(static_cast<char>(kNull));
        return;
    case QMetaType::Bool:
        out.append(static_cast<char>(value.toBool() ? kTrue : kFalse));
        return;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        // All of these types fit in qint64, so toLongLong loses nothing, and writeInteger chooses
        // four or eight bytes from the value.
        writeInteger(out, value.toLongLong());
        return;
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        // Unsigned values above the qint64 maximum have no tag and are refused.
        if (u > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            throw CodecError(QStringLiteral("Integer too large to encode"));
        writeInteger(out, static_cast<qint64>(u));
        return;
    }
    case QMetaType::Double:
    // A float is widened and sent as kFloat64, so it decodes as a double.
    case QMetaType::Float:
        out.append(static_cast<char>(kFloat64));
        align(out, 8);
        putRaw<double>(out, value.toDouble());
        return;
    case QMetaType::QString: {
        const QByteArray utf8 = value.toString().toUtf8();
        out.append(static_cast<char>(kString));
        writeSize(out, utf8.size());
        out.append(utf8);
        return;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        out.append(static_cast<char>(kUint8List));
        writeSize(out, bytes.size());
        out.append(bytes);
        return;
    }
    // Sent as a generic list of strings, so it decodes as a QVariantList, not a QStringList.
    case QMetaType::QStringList: {
        const QStringList list = value.toStringList();
        out.append(static_cast<char>(kList));
        writeSize(out, list.size());
        for (const QString& s : list)
            writeValue(out, s);
        return;
    }
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        out.append(static_cast<char>(kList));
        writeSize(out, list.size());
        for (const QVariant& v : list)
            writeValue(out, v);
        return;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        out.append(static_cast<char>(kMap));
        writeSize(out, map.size());
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            writeValue(out, it.key());
            writeValue(out, it.value());
        }
        return;
    }
    // Produces the same bytes as a QVariantMap, but the pairs come in the hash's iteration order.
    case QMetaType::QVariantHash: {
        const QVariantHash map = value.toHash();
        out.append(static_cast<char>(kMap));
        writeSize(out, map.size());
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            writeValue(out, it.key());
            writeValue(out, it.value());
        }
        return;
    }
    default:
        break;
    }
    // Custom list and map types are matched here by comparing their metatype ids after the switch.
    if (type == qMetaTypeId<QList<qint32>>()) {
        writeTypedList(out, kInt32List, value.value<QList<qint32>>());
    } else if (type == qMetaTypeId<QList<qint64>>()) {
        writeTypedList(out, kInt64List, value.value<QList<qint64>>());
    } else if (type == qMetaTypeId<QList<float>>()) {
        writeTypedList(out, kFloat32List, value.value<QList<float>>());
    } else if (type == qMetaTypeId<QList<double>>()) {
        writeTypedList(out, kFloat64List, value.value<QList<double>>());
    } else if (type == qMetaTypeId<CodecMap>()) {
        const CodecMap map = value.value<CodecMap>();
        out.append(static_cast<char>(kMap));
        writeSize(out, map.size());
        for (const auto& [k, v] : map) {
            writeValue(out, k);
            writeValue(out, v);
        }
    } else {
        // Anything already appended to out, such as the start of an enclosing list, stays there
        // when this throws.
        throw CodecError(QStringLiteral("Unsupported value type: %1").arg(QLatin1String(value.typeName())));
    }
}

// Starts reading at pos and leaves pos just after the value; it does not check for trailing bytes,
// so that is left to the caller.
QVariant StandardMessageCodec::readValue(const QByteArray& in, qsizetype& pos) {
    Reader reader(in, pos);
    return reader.value(0);
}

QByteArray StandardMessageCodec::encode(const QVariant& value) {
    QByteArray out;
    writeValue(out, value);
    return out;
}

QVariant StandardMessageCodec::decode(const QByteArray& message) {
    // An empty message decodes as an invalid QVariant, the same result as a single kNull byte.
    if (message.isEmpty())
        return {};
    qsizetype pos = 0;
    QVariant v = readValue(message, pos);
    // For example, the bytes 00 00 decode the first null and then fail with 1 unexpected byte.
    if (pos != message.size())
        throw CodecError(QStringLiteral("Malformed message: %1 unexpected bytes after the value")
                             .arg(message.size() - pos));
    return v;
}
