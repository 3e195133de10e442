/*
 * Reads and writes the listing of a record's keys. allVrekKeys picks from it the keys a reset
 * deletes.
 */
#include "app/core/vrek/vrek_data_keys.h"

#include "app/core/vrek/vrek_keys.h"
#include "korvex/models/json_reader.h"

VrekDataKeys VrekDataKeys::fromJson(const QJsonObject& json) {
    const JsonReader r(json, "VrekDataKeys");
    VrekDataKeys k;
    k.total = r.requiredInt("total");
    // Checks that "keys" is an array before stringList reads its texts.
    r.requiredArray("keys");
    k.keys = r.stringList("keys");
    return k;
}

OrderedJson VrekDataKeys::toOrderedJson() const {
    OrderedJson j = OrderedJson::object();
    j.insert("total", total);
    j.insert("keys", OrderedJson::fromStringList(keys));
    return j;
}

QStringList VrekDataKeys::allVrekKeys() const {
    QStringList out;
    for (const QString& k : keys)
        if (k.startsWith(VrekKeys::vrekPrefix))
            out << k;
    // "userkey" is appended last, whether or not it is listed.
    out << VrekKeys::userkey;
    return out;
}
