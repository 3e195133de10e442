#pragma once

#include "korvex/models/json_reader.h"
#include "korvex/models/ordered_json.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The envelope of the engine library's JSON answers: {"code", "msg", "data"}.
// `fromJson` takes the reader for T (a function of QJsonValue, called only for a present,
// non-null "data"); `toJson` takes the writer for T (a function returning OrderedJson or QJsonValue).
template <typename T> struct BaseReponse {
    qint64 code = 0;
    std::optional<QString> msg;
    std::optional<T> data;

    template <typename Read> static BaseReponse fromJson(const QJsonObject& json, Read read) {
        const JsonReader r(json, "BaseReponse");
        BaseReponse b;
        b.code = r.requiredInt("code");
        b.msg = r.optionalString("msg");
        if (!r.isMissing("data")) {
            try {
                b.data = read(json.value(QLatin1String("data")));
            } catch (const ModelError& e) {
                r.fail(QStringLiteral("\"data\": ") + e.message());
            }
        }
        return b;
    }

    // A reader for records with `fromJson(QJsonObject)`: "data" must then be an object.
    static BaseReponse fromJson(const QJsonObject& json) {
        return fromJson(json, [](const QJsonValue& v) {
            if (!v.isObject())
                throw ModelError(QStringLiteral("must be an object, got ") + JsonReader::typeName(v));
            return T::fromJson(v.toObject());
        });
    }

    template <typename Write> OrderedJson toOrderedJson(Write write) const {
        OrderedJson j = OrderedJson::object();
        j.insert("code", code);
        j.insert("msg", OrderedJson::fromOptional(msg));
        if (data)
            j.insert("data", toOrdered(write(*data)));
        else
            j.insert("data", OrderedJson());
        return j;
    }
    template <typename Write> QJsonObject toJson(Write write) const {
        return toOrderedJson(write).toJsonObject();
    }
    template <typename Write> QByteArray toJsonText(Write write) const {
        return toOrderedJson(write).toCompact();
    }
    // Writers for records with `toOrderedJson()`.
    OrderedJson toOrderedJson() const {
        return toOrderedJson([](const T& t) { return t.toOrderedJson(); });
    }
    QJsonObject toJson() const { return toOrderedJson().toJsonObject(); }
    QByteArray toJsonText() const { return toOrderedJson().toCompact(); }

private:
    static OrderedJson toOrdered(const OrderedJson& j) { return j; }
    static OrderedJson toOrdered(const QJsonValue& v) { return OrderedJson::fromJson(v); }
};
