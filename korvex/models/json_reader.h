#pragma once

#include "korvex/models/model_error.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Reads the keys of one JSON object by the records' three rules:
//   required   - present with the right type, else ModelError;
//   default X  - absent or null gives X, any other wrong type is a ModelError;
//   optional   - absent or null gives std::nullopt, any other wrong type is a ModelError.
// Integers are JSON numbers without a fraction that fit in 64 bits.
class JsonReader {
public:
    JsonReader(const QJsonObject& object, const char* record) : m_object(object), m_record(record) {}

    const QJsonObject& object() const { return m_object; }
    // Absent or JSON null.
    bool isMissing(const char* key) const;

    QString requiredString(const char* key) const;
    QString string(const char* key, const QString& fallback = QString()) const;
    std::optional<QString> optionalString(const char* key) const;

    qint64 requiredInt(const char* key) const;
    qint64 integer(const char* key, qint64 fallback = 0) const;
    std::optional<qint64> optionalInt(const char* key) const;

    bool requiredBool(const char* key) const;
    bool boolean(const char* key, bool fallback = false) const;

    // A list of texts: every element must be a string. Absent or null gives an empty list.
    QStringList stringList(const char* key) const;

    QJsonObject requiredObject(const char* key) const;
    std::optional<QJsonObject> optionalObject(const char* key) const;
    QJsonArray requiredArray(const char* key) const;
    std::optional<QJsonArray> optionalArray(const char* key) const;

    // Decodes every element of an array with `read` (a function of QJsonObject); an element that is
    // not an object, or that `read` rejects, fails with the record, key and index in the message.
    template <typename Read>
    auto objectList(const char* key, const QJsonArray& array, Read read) const
        -> QList<decltype(read(QJsonObject()))> {
        QList<decltype(read(QJsonObject()))> out;
        out.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QJsonValue v = array.at(i);
            if (!v.isObject())
                fail(QStringLiteral("%1[%2] must be an object, got %3")
                         .arg(quoted(key))
                         .arg(i)
                         .arg(typeName(v)));
            try {
                out.append(read(v.toObject()));
            } catch (const ModelError& e) {
                fail(QStringLiteral("%1[%2]: %3").arg(quoted(key)).arg(i).arg(e.message()));
            }
        }
        return out;
    }

    // Decodes a nested object with `read`, prefixing its errors with this record and key.
    template <typename Read> auto nested(const char* key, const QJsonObject& object, Read read) const {
        try {
            return read(object);
        } catch (const ModelError& e) {
            fail(QStringLiteral("%1: %2").arg(quoted(key), e.message()));
        }
    }

    [[noreturn]] void fail(const QString& detail) const;
    [[noreturn]] void typeError(const char* key, const char* expected, const QJsonValue& got) const;

    static QString typeName(const QJsonValue& v);
    // Integer value of a JSON number without a fraction, or nullopt.
    static std::optional<qint64> asInteger(const QJsonValue& v);

private:
    static QString quoted(const char* key) {
        return QLatin1Char('"') + QLatin1String(key) + QLatin1Char('"');
    }
    QJsonValue present(const char* key) const; // throws when missing

    QJsonObject m_object;
    const char* m_record;
};

// Parses a JSON text that must hold one object. Malformed, empty or non-object texts give a
// ModelError naming `what` (for example "engine answer").
QJsonObject parseJsonObject(const QByteArray& text, const QString& what = QStringLiteral("JSON text"));
// Parses a JSON text that must hold one array.
QJsonArray parseJsonArray(const QByteArray& text, const QString& what = QStringLiteral("JSON text"));
