/*
 * Converts a Language record to and from JSON, both as a QJsonObject and as a compact text whose
 * keys keep the declared order, and builds the built-in language choices. Absent optional fields
 * are written as null. When read back, null, a non-text value or a missing key all become absent,
 * so a record comes back through toJsonText and fromJsonText unchanged.
 */
#include "app/core/languages/language.h"

#include "app/core/languages/translations.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

QJsonValue optionalText(const std::optional<QString>& v) {
    return v ? QJsonValue(*v) : QJsonValue();
}

// Anything but a text reads as absent, so a "flag": null written by toJson comes back as nullopt.
std::optional<QString> readOptional(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    return std::nullopt;
}

} // namespace

QJsonObject Language::toJson() const {
    // QJsonObject sorts its keys; the text form below keeps the declared order instead.
    QJsonObject o;
    o.insert("title", title);
    o.insert("languageCode", languageCode);
    o.insert("countryCode", optionalText(countryCode));
    o.insert("subTitle", optionalText(subTitle));
    o.insert("flag", optionalText(flag));
    return o;
}

QString Language::toJsonText() const {
    // QJsonDocument only serializes arrays and objects, so each value is wrapped in a one-element
    // array and the brackets are cut off: "English" gives ["English"], then "English"; an absent
    // field gives [null], then null.
    auto field = [](const char* key, const QJsonValue& v) {
        QJsonArray wrap{v};
        QByteArray arr = QJsonDocument(wrap).toJson(QJsonDocument::Compact);
        // "[<value>]" -> "<value>"
        return "\"" + QByteArray(key) + "\":" + arr.mid(1, arr.size() - 2);
    };
    QByteArray out = "{";
    out += field("title", title) + ",";
    out += field("languageCode", languageCode) + ",";
    out += field("countryCode", optionalText(countryCode)) + ",";
    out += field("subTitle", optionalText(subTitle)) + ",";
    out += field("flag", optionalText(flag));
    out += "}";
    return QString::fromUtf8(out);
}

std::optional<Language> Language::fromJson(const QJsonObject& o) {
    const QJsonValue title = o.value("title");
    const QJsonValue code = o.value("languageCode");
    if (!title.isString() || !code.isString())
        return std::nullopt;
    Language l;
    l.title = title.toString();
    l.languageCode = code.toString();
    l.countryCode = readOptional(o, "countryCode");
    l.subTitle = readOptional(o, "subTitle");
    l.flag = readOptional(o, "flag");
    return l;
}

std::optional<Language> Language::fromJsonText(const QString& text) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    // A parse error or a top-level array yields none before any field is looked at.
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return fromJson(doc.object());
}

QList<Language> languageList() {
    return {
        Language{Translations::text("follow_system"), "default", QString("default"), QString(), QString()},
        Language{QString::fromUtf8("中文简体"), "zh", QString("CN"), QString(), QString()},
        Language{"English", "en", QString("US"), QString(), QString()},
    };
}
