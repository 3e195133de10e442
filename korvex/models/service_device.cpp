/*
 * Converts a service's device between a QJsonObject and an OrderedJson whose keys run id, name,
 * ipaddress, domain. toJson goes through the ordered form, so both outputs carry the same values.
 */
#include "korvex/models/service_device.h"

#include "korvex/models/json_reader.h"

ServiceDevice ServiceDevice::fromJson(const QJsonObject& json) {
    const JsonReader r(json, "ServiceDevice");
    ServiceDevice d;
    d.id = r.integer("id");
    d.name = r.requiredString("name");
    d.ipaddress = r.requiredString("ipaddress");
    d.domain = r.string("domain");
    return d;
}

OrderedJson ServiceDevice::toOrderedJson() const {
    OrderedJson j = OrderedJson::object();
    j.insert("id", id);
    j.insert("name", name);
    j.insert("ipaddress", ipaddress);
    j.insert("domain", domain);
    return j;
}

QJsonObject ServiceDevice::toJson() const {
    return toOrderedJson().toJsonObject();
}
