#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <vector>

// A JSON value whose objects keep their keys in insertion order. QJsonObject sorts its keys, but the
// engine, the engine library and the center expect several bodies with their keys in a fixed order,
// so every writer builds an OrderedJson and sends `toCompact()`.
class OrderedJson {
public:
    enum class Kind { Null, Bool, Integer, Double, String, Array, Object };

    OrderedJson() = default;
    OrderedJson(std::nullptr_t) {}
    OrderedJson(bool b) : m_kind(Kind::Bool), m_bool(b) {}
    OrderedJson(int i) : m_kind(Kind::Integer), m_int(i) {}
    OrderedJson(qint64 i) : m_kind(Kind::Integer), m_int(i) {}
    OrderedJson(double d) : m_kind(Kind::Double), m_double(d) {}
    OrderedJson(const QString& s) : m_kind(Kind::String), m_string(s) {}
    OrderedJson(const char* s) : m_kind(Kind::String), m_string(QString::fromUtf8(s)) {}

    static OrderedJson array();
    static OrderedJson object();
    static OrderedJson fromStringList(const QStringList& list);
    // Objects coming from QJsonValue keep QJsonObject's (sorted) order.
    static OrderedJson fromJson(const QJsonValue& value);
    static OrderedJson fromJson(const QJsonObject& value) { return fromJson(QJsonValue(value)); }
    template <typename T> static OrderedJson fromOptional(const std::optional<T>& v) {
        return v ? OrderedJson(*v) : OrderedJson();
    }

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }

    // Arrays: appends. Objects: sets `key`, replacing an existing value in place.
    OrderedJson& append(const OrderedJson& value);
    OrderedJson& insert(const QString& key, const OrderedJson& value);
    qsizetype size() const;
    QStringList keys() const { return m_keys; }
    // The value under `key` of an object (null when absent).
    OrderedJson value(const QString& key) const;
    OrderedJson at(qsizetype i) const;

    QJsonValue toJsonValue() const;
    QJsonObject toJsonObject() const { return toJsonValue().toObject(); }
    QJsonArray toJsonArray() const { return toJsonValue().toArray(); }
    // Compact JSON text in UTF-8 with the keys in insertion order.
    QByteArray toCompact() const;

    bool operator==(const OrderedJson& other) const;

private:
    void writeTo(QByteArray& out) const;

    Kind m_kind = Kind::Null;
    bool m_bool = false;
    qint64 m_int = 0;
    double m_double = 0;
    QString m_string;
    std::vector<OrderedJson> m_items; // array elements, or object values parallel to m_keys
    QStringList m_keys;
};
