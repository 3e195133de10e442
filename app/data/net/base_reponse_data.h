#pragma once

#include "korvex/models/json_reader.h"
#include "korvex/models/ordered_json.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>

// The answer envelope of the engine API, the center API and the faucet: {"code", "msg", "data"}.
// "code" reads 0 when missing; "msg" and "data" stay none when absent or null.
template <typename T = QJsonValue> struct BaseReponseData {
    qint64 code = 0;
    std::optional<QString> msg;
    std::optional<T> data;

    // `read` decodes a present, non-null "data" (a function of QJsonValue); its ModelError names
    // the envelope.
    template <typename Read> static BaseReponseData fromJson(const QJsonObject& json, Read read) {
        const JsonReader r(json, "BaseReponseData");
        BaseReponseData b;
        b.code = r.integer("code", 0);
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

    // "data" kept as raw JSON.
    static BaseReponseData fromJson(const QJsonObject& json) requires std::is_same_v<T, QJsonValue> {
        return fromJson(json, [](const QJsonValue& v) { return v; });
    }

    bool isSuccess() const { return code == 200; }

    // {"code", "msg", "data"} in this order (log lines).
    template <typename Write> OrderedJson toOrderedJson(Write write) const {
        OrderedJson j = OrderedJson::object();
        j.insert("code", code);
        j.insert("msg", OrderedJson::fromOptional(msg));
        j.insert("data", data ? OrderedJson(write(*data)) : OrderedJson());
        return j;
    }
    OrderedJson
    toOrderedJson() const requires std::is_same_v<T, QJsonValue> || std::is_same_v<T, QJsonObject> {
        return toOrderedJson([](const T& v) { return OrderedJson::fromJson(QJsonValue(v)); });
    }
    QJsonObject toJson() const { return toOrderedJson().toJsonObject(); }
    QByteArray toJsonText() const { return toOrderedJson().toCompact(); }
};

// "data" that must be a JSON object when present (the typed center operations, the faucet).
inline QJsonObject readDataObject(const QJsonValue& v) {
    if (!v.isObject())
        throw ModelError(QStringLiteral("must be an object, got ") + JsonReader::typeName(v));
    return v.toObject();
}

// Judges an answer envelope.
class NetReponseDataCheck {
public:
    // True exactly when `code` is 200. Otherwise, with `isShowToast`, shows the toast of `msg`, or
    // of "error" when `msg` is absent (an empty `msg` shows nothing); answers false.
    static bool checkCode(qint64 code, const std::optional<QString>& msg, bool isShowToast = false);
    template <typename T> static bool checkCode(const BaseReponseData<T>& data, bool isShowToast = false) {
        return checkCode(data.code, data.msg, isShowToast);
    }

    // Where the toasts go (`AppUtils.showToasts`; start-up installs it). Without one, nothing is shown.
    static void setToastSink(std::function<void(const QString&)> sink);
};
