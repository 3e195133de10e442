/*
 * Implements the reader's three rules on top of a few shared checks. isMissing decides absent or
 * null, and present turns that into a failure for required keys. Each default or optional getter
 * returns early only when the key is missing, then calls the required getter, so a present value
 * of the wrong type fails the same way in all three rules. Every failure goes through fail, which
 * prefixes the record name. The two parse functions turn raw text into an object or an array
 * before a record reads it.
 */
#include "korvex/models/json_reader.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

bool JsonReader::isMissing(const char* key) const {
    const auto it = m_object.constFind(QLatin1String(key));
    // Null and undefined count as absent, which is what lets the default and optional getters
    // accept an explicit null.
    return it == m_object.constEnd() || it->isNull() || it->isUndefined();
}

QJsonValue JsonReader::present(const char* key) const {
    if (isMissing(key))
        fail(QStringLiteral("required key %1 is missing").arg(quoted(key)));
    return m_object.value(QLatin1String(key));
}

void JsonReader::fail(const QString& detail) const {
    // For example, a Node without "Name" gives: Node: required key "Name" is missing.
    throw ModelError(QLatin1String(m_record) + QStringLiteral(": ") + detail);
}

void JsonReader::typeError(const char* key, const char* expected, const QJsonValue& got) const {
    fail(QStringLiteral("%1 must be %2, got %3").arg(quoted(key), QLatin1String(expected), typeName(got)));
}

QString JsonReader::typeName(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a bool");
    case QJsonValue::Double:
        // Splits numbers with asInteger, so 3 is named "an integer" and 2.5 "a number with a
        // fraction".
        return asInteger(v) ? QStringLiteral("an integer") : QStringLiteral("a number with a fraction");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

std::optional<qint64> JsonReader::asInteger(const QJsonValue& v) {
    if (!v.isDouble())
        return std::nullopt;
    const QVariant var = v.toVariant();
    // Qt reports a number it stored as an integer with an integer variant type, which is returned
    // directly without going through double.
    if (var.typeId() == QMetaType::LongLong || var.typeId() == QMetaType::Int)
        return var.toLongLong();
    // A number written with an exponent or ".0" that is still integral and in range.
    const double d = v.toDouble();
    // Otherwise the double must be finite, have no fraction and lie within the bounds, which keeps
    // the cast inside qint64: 1e3 gives 1000, while 2.5 and infinity give nullopt.
    if (!std::isfinite(d) || d != std::floor(d) || d < -9.2e18 || d > 9.2e18)
        return std::nullopt;
    return static_cast<qint64>(d);
}

QString JsonReader::requiredString(const char* key) const {
    const QJsonValue v = present(key);
    if (!v.isString())
        typeError(key, "a string", v);
    return v.toString();
}

QString JsonReader::string(const char* key, const QString& fallback) const {
    if (isMissing(key))
        return fallback;
    // A value that is present but not a string is not replaced by the fallback; requiredString
    // throws for it.
    return requiredString(key);
}

std::optional<QString> JsonReader::optionalString(const char* key) const {
    if (isMissing(key))
        return std::nullopt;
    return requiredString(key);
}

qint64 JsonReader::requiredInt(const char* key) const {
    const QJsonValue v = present(key);
    const auto i = asInteger(v);
    if (!i)
        typeError(key, "an integer", v);
    return *i;
}

qint64 JsonReader::integer(const char* key, qint64 fallback) const {
    if (isMissing(key))
        return fallback;
    return requiredInt(key);
}

std::optional<qint64> JsonReader::optionalInt(const char* key) const {
    if (isMissing(key))
        return std::nullopt;
    return requiredInt(key);
}

bool JsonReader::requiredBool(const char* key) const {
    const QJsonValue v = present(key);
    if (!v.isBool())
        typeError(key, "a bool", v);
    return v.toBool();
}

bool JsonReader::boolean(const char* key, bool fallback) const {
    if (isMissing(key))
        return fallback;
    return requiredBool(key);
}

QStringList JsonReader::stringList(const char* key) const {
    // Unlike the other list getters this never fails on absence, so callers cannot tell an empty
    // array from a missing key.
    if (isMissing(key))
        return {};
    const QJsonValue v = m_object.value(QLatin1String(key));
    if (!v.isArray())
        typeError(key, "an array of strings", v);
    const QJsonArray a = v.toArray();
    QStringList out;
    out.reserve(a.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QJsonValue e = a.at(i);
        if (!e.isString())
            fail(QStringLiteral("%1[%2] must be a string, got %3").arg(quoted(key)).arg(i).arg(typeName(e)));
        out.append(e.toString());
    }
    return out;
}

QJsonObject JsonReader::requiredObject(const char* key) const {
    const QJsonValue v = present(key);
    if (!v.isObject())
        typeError(key, "an object", v);
    return v.toObject();
}

std::optional<QJsonObject> JsonReader::optionalObject(const char* key) const {
    if (isMissing(key))
        return std::nullopt;
    return requiredObject(key);
}

QJsonArray JsonReader::requiredArray(const char* key) const {
    const QJsonValue v = present(key);
    if (!v.isArray())
        typeError(key, "an array", v);
    return v.toArray();
}

std::optional<QJsonArray> JsonReader::optionalArray(const char* key) const {
    if (isMissing(key))
        return std::nullopt;
    return requiredArray(key);
}

namespace {

QJsonDocument parseDocument(const QByteArray& text, const QString& what) {
    // Whitespace-only text gets its own message before Qt's parser would report an error at some
    // offset.
    if (text.trimmed().isEmpty())
        throw ModelError(what + QStringLiteral(" is empty"));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // The message carries Qt's error text and the byte offset, not the text itself.
    if (error.error != QJsonParseError::NoError)
        throw ModelError(QStringLiteral("%1 is not valid JSON (%2 at offset %3)")
                             .arg(what, error.errorString())
                             .arg(error.offset));
    return doc;
}

} // namespace

QJsonObject parseJsonObject(const QByteArray& text, const QString& what) {
    const QJsonDocument doc = parseDocument(text, what);
    // Valid JSON of another shape, such as an array or a bare number, is rejected here.
    if (!doc.isObject())
        throw ModelError(what + QStringLiteral(" is not a JSON object"));
    return doc.object();
}

QJsonArray parseJsonArray(const QByteArray& text, const QString& what) {
    const QJsonDocument doc = parseDocument(text, what);
    // The mirror of parseJsonObject: a top-level object fails here.
    if (!doc.isArray())
        throw ModelError(what + QStringLiteral(" is not a JSON array"));
    return doc.array();
}
