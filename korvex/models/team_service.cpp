/*
 * Converts one published service, including its nested access list and device. Reading hands the
 * acl and device objects to their own fromJson through nested. Writing emits all eighteen keys in
 * a fixed order, with null for each empty optional.
 */
#include "korvex/models/team_service.h"

#include "korvex/models/json_reader.h"

TeamService TeamService::fromJson(const QJsonObject& json) {
    const JsonReader r(json, "TeamService");
    TeamService s;
    s.id = r.requiredInt("id");
    s.name = r.requiredString("name");
    s.value = r.string("value");
    s.type = r.string("type");
    s.source = r.integer("source");
    s.host = r.optionalString("host");
    s.port = r.optionalInt("port");
    s.describe = r.optionalString("describe");
    s.instruction = r.optionalString("instruction");
    s.created = r.optionalInt("created");
    s.userkey = r.optionalString("userkey");
    s.userName = r.optionalString("user_name");
    s.deviceName = r.optionalString("device_name");
    s.state = r.optionalInt("state");
    s.aclId = r.optionalInt("acl_id");
    s.protocol = r.optionalString("protocol");
    // acl is decoded only when optionalObject yields an object; otherwise the field stays empty.
    if (const auto acl = r.optionalObject("acl"))
        s.acl = r.nested("acl", *acl, TeamAcl::fromJson);
    // Unlike acl, the device object goes through requiredObject rather than optionalObject, and
    // the device field is always filled from it.
    s.device = r.nested("device", r.requiredObject("device"), ServiceDevice::fromJson);
    return s;
}

OrderedJson TeamService::toOrderedJson() const {
    OrderedJson j = OrderedJson::object();
    j.insert("id", id);
    j.insert("name", name);
    j.insert("value", value);
    j.insert("type", type);
    j.insert("source", source);
    j.insert("host", OrderedJson::fromOptional(host));
    j.insert("port", OrderedJson::fromOptional(port));
    j.insert("describe", OrderedJson::fromOptional(describe));
    j.insert("instruction", OrderedJson::fromOptional(instruction));
    j.insert("created", OrderedJson::fromOptional(created));
    j.insert("userkey", OrderedJson::fromOptional(userkey));
    j.insert("user_name", OrderedJson::fromOptional(userName));
    j.insert("device_name", OrderedJson::fromOptional(deviceName));
    j.insert("state", OrderedJson::fromOptional(state));
    j.insert("acl_id", OrderedJson::fromOptional(aclId));
    j.insert("protocol", OrderedJson::fromOptional(protocol));
    // An absent acl is written as null rather than left out, so the acl key keeps its fixed place
    // before device.
    j.insert("acl", acl ? acl->toOrderedJson() : OrderedJson());
    j.insert("device", device.toOrderedJson());
    return j;
}

QJsonObject TeamService::toJson() const {
    return toOrderedJson().toJsonObject();
}
