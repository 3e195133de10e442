/*
 * Holds a JSON value tree that keeps object keys in insertion order: an object stores its keys in
 * m_keys and the values at the same indices in m_items, and an array uses only m_items. Values are
 * built with array, object, append and insert, or copied from a QJsonValue with fromJson. writeTo
 * emits compact text in that stored order, toJsonValue converts back to Qt's types, and operator==
 * compares kinds and contents.
 */
#include "korvex/models/ordered_json.h"

#include <cmath>

OrderedJson OrderedJson::array() {
    OrderedJson j;
    j.m_kind = Kind::Array;
    return j;
}

OrderedJson OrderedJson::object() {
    OrderedJson j;
    j.m_kind = Kind::Object;
    return j;
}

// Each QString is appended through append, giving a string element per list entry in list order.
OrderedJson OrderedJson::fromStringList(const QStringList& list) {
    OrderedJson j = array();
    for (const QString& s : list)
        j.append(s);
    return j;
}

OrderedJson OrderedJson::fromJson(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Bool:
        return OrderedJson(value.toBool());
    case QJsonValue::Double: {
        // Integers stay integers; everything else is written as a double.
        const QVariant v = value.toVariant();
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
            return OrderedJson(static_cast<qint64>(v.toLongLong()));
        return OrderedJson(value.toDouble());
    }
    case QJsonValue::String:
        return OrderedJson(value.toString());
    case QJsonValue::Array: {
        OrderedJson j = array();
        for (const QJsonValue& v : value.toArray())
            j.append(fromJson(v));
        return j;
    }
    case QJsonValue::Object: {
        OrderedJson j = object();
        const QJsonObject o = value.toObject();
        // Keys are inserted in the order QJsonObject iterates them, which becomes the stored
        // order.
        for (auto it = o.begin(); it != o.end(); ++it)
            j.insert(it.key(), fromJson(it.value()));
        return j;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    // Null and undefined both become a default-constructed value.
    return {};
}

OrderedJson& OrderedJson::append(const OrderedJson& value) {
    // Calling append on any value that is not an array first resets it to an empty array, dropping
    // what it held.
    if (m_kind != Kind::Array)
        *this = array();
    m_items.push_back(value);
    return *this;
}

OrderedJson& OrderedJson::insert(const QString& key, const OrderedJson& value) {
    if (m_kind != Kind::Object)
        *this = object();
    // Lookup is linear; an existing key keeps its position and only its value changes, so
    // inserting "a", "b", then "a" again leaves the order a, b.
    const qsizetype i = m_keys.indexOf(key);
    if (i >= 0) {
        m_items[static_cast<size_t>(i)] = value;
    } else {
        m_keys.append(key);
        m_items.push_back(value);
    }
    return *this;
}

qsizetype OrderedJson::size() const {
    return static_cast<qsizetype>(m_items.size());
}

OrderedJson OrderedJson::value(const QString& key) const {
    // A lookup on a value that is not an object, or a key that is not found, gives a default
    // value.
    const qsizetype i = m_kind == Kind::Object ? m_keys.indexOf(key) : -1;
    return i >= 0 ? m_items[static_cast<size_t>(i)] : OrderedJson();
}

OrderedJson OrderedJson::at(qsizetype i) const {
    // Out-of-range indices give a default value instead of failing; on an object this returns the
    // value of the i-th key.
    return i >= 0 && i < size() ? m_items[static_cast<size_t>(i)] : OrderedJson();
}

QJsonValue OrderedJson::toJsonValue() const {
    switch (m_kind) {
    case Kind::Null:
        return QJsonValue(QJsonValue::Null);
    case Kind::Bool:
        return QJsonValue(m_bool);
    case Kind::Integer:
        return QJsonValue(m_int);
    case Kind::Double:
        return QJsonValue(m_double);
    case Kind::String:
        return QJsonValue(m_string);
    case Kind::Array: {
        QJsonArray a;
        for (const OrderedJson& v : m_items)
            a.append(v.toJsonValue());
        return a;
    }
    case Kind::Object: {
        QJsonObject o;
        for (qsizetype i = 0; i < m_keys.size(); ++i)
            o.insert(m_keys[i], m_items[static_cast<size_t>(i)].toJsonValue());
        return o;
    }
    }
    return {};
}

namespace {

void writeEscape(QByteArray& out, char16_t u) {
    static const char hex[] = "0123456789abcdef";
    out.append("\\u");
    out.append(hex[(u >> 12) & 0xf]);
    out.append(hex[(u >> 8) & 0xf]);
    out.append(hex[(u >> 4) & 0xf]);
    out.append(hex[u & 0xf]);
}

// Writes a JSON string: UTF-8, the usual short escapes, \u00XX for other control characters and
// \uXXXX for an unpaired surrogate (which has no UTF-8 form), so every QString reads back unchanged.
void writeString(QByteArray& out, const QString& s) {
    out.append('"');
    const qsizetype n = s.size();
    qsizetype plain = 0; // start of the run of characters copied as UTF-8
    // Copies the pending run of ordinary characters as UTF-8 in one piece rather than one
    // character at a time.
    auto flush = [&](qsizetype upto) {
        if (upto > plain)
            out.append(QStringView(s).mid(plain, upto - plain).toUtf8());
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s.at(i).unicode();
        const char* escape = nullptr;
        switch (c) {
        case u'"':
            escape = "\\\"";
            break;
        case u'\\':
            escape = "\\\\";
            break;
        case u'\b':
            escape = "\\b";
            break;
        case u'\f':
            escape = "\\f";
            break;
        case u'\n':
            escape = "\\n";
            break;
        case u'\r':
            escape = "\\r";
            break;
        case u'\t':
            escape = "\\t";
            break;
        default:
            break;
        }
        if (escape) {
            flush(i);
            out.append(escape);
            plain = i + 1;
        } else if (c < 0x20) {
            flush(i);
            writeEscape(out, c);
            plain = i + 1;
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s.at(i + 1).unicode())) {
            ++i; // a valid pair stays in the run
        } else if (QChar::isSurrogate(c)) {
            flush(i);
            writeEscape(out, c);
            plain = i + 1;
        }
    }
    // Writes whatever run is left after the last escape.
    flush(n);
    out.append('"');
}

} // namespace

void OrderedJson::writeTo(QByteArray& out) const {
    switch (m_kind) {
    case Kind::Null:
        out.append("null");
        break;
    case Kind::Bool:
        out.append(m_bool ? "true" : "false");
        break;
    case Kind::Integer:
        out.append(QByteArray::number(m_int));
        break;
    case Kind::Double:
        // Infinity and NaN have no JSON form and are written as null.
        if (!std::isfinite(m_double))
            out.append("null");
        else if (m_double == std::floor(m_double) && std::fabs(m_double) < 9007199254740992.0)
            out.append(QByteArray::number(static_cast<qint64>(m_double)));
        else
            out.append(QByteArray::number(m_double, 'g', QLocale::FloatingPointShortest));
        break;
    case Kind::String:
        writeString(out, m_string);
        break;
    case Kind::Array:
        out.append('[');
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (i)
                out.append(',');
            m_items[i].writeTo(out);
        }
        out.append(']');
        break;
    case Kind::Object:
        out.append('{');
        // Keys and values are written in the stored order, so the text follows insertion order.
        for (qsizetype i = 0; i < m_keys.size(); ++i) {
            if (i)
                out.append(',');
            writeString(out, m_keys[i]);
            out.append(':');
            m_items[static_cast<size_t>(i)].writeTo(out);
        }
        out.append('}');
        break;
    }
}

QByteArray OrderedJson::toCompact() const {
    QByteArray out;
    writeTo(out);
    return out;
}

bool OrderedJson::operator==(const OrderedJson& other) const {
    // Kinds must match first, so the integer 1 and the double 1.0 are unequal.
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case Kind::Null:
        return true;
    case Kind::Bool:
        return m_bool == other.m_bool;
    case Kind::Integer:
        return m_int == other.m_int;
    case Kind::Double:
        return m_double == other.m_double;
    case Kind::String:
        return m_string == other.m_string;
    case Kind::Array:
    case Kind::Object:
        // Arrays compare their (empty) key lists as well; for objects the key order matters, so
        // {a, b} and {b, a} are unequal.
        return m_keys == other.m_keys && m_items == other.m_items;
    }
    return false;
}
