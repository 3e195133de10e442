/*
 * Serialises the center request bodies into ordered JSON, keys in the order inserted, and decodes
 * the configuration items of GET "/config". Any item whose "key" or "value" is not a required text
 * raises ModelError, and so does a list that is not a JSON array.
 */
#include "app/data/net/center_requests.h"

#include "korvex/models/json_reader.h"

OrderedJson CenterVrekKeysReq::toOrderedJson() const {
    OrderedJson j = OrderedJson::object();
    j.insert("userkey", userkey);
    return j;
}

OrderedJson CenterVrekValuesReq::toOrderedJson() const {
    OrderedJson j = OrderedJson::object();
    j.insert("userkey", userkey);
    j.insert("keys", OrderedJson::fromStringList(keys));
    return j;
}

OrderedJson CenterVrekUpdateReq::toOrderedJson() const {
    OrderedJson j = OrderedJson::object();
    j.insert("userkey", userkey);
    j.insert("payload", payload);
    j.insert("sign", sign);
    return j;
}

KeyValue KeyValue::fromJson(const QJsonObject& json) {
    const JsonReader r(json, "KeyValue");
    return KeyValue{r.requiredString("key"), r.requiredString("value")};
}

QList<KeyValue> KeyValue::listFromJson(const QJsonValue& json) {
    if (!json.isArray())
        throw ModelError(QStringLiteral("KeyValue list: must be an array, got ") +
                         JsonReader::typeName(json));
    // The array is wrapped under "items" because objectList reads a named field of a reader;
    // errors from a bad item then come from a reader named "KeyValue list".
    const QJsonObject holder{{QStringLiteral("items"), json}};
    const JsonReader r(holder, "KeyValue list");
    return r.objectList("items", json.toArray(), KeyValue::fromJson);
}

OrderedJson KeyValue::toOrderedJson() const {
    OrderedJson j = OrderedJson::object();
    j.insert("key", key);
    j.insert("value", value);
    return j;
}
