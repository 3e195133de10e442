/*
 * Reads and writes one device of the user's network. Keys are written in declaration order, with
 * snake_case keys for the multiword fields, and subnet_routes always goes out as an array.
 */
#include "korvex/models/team_device.h"

#include "korvex/models/json_reader.h"

TeamDevice TeamDevice::fromJson(const QJsonObject& json) {
    const JsonReader r(json, "TeamDevice");
    TeamDevice d;
    d.name = r.requiredString("name");
    d.ipaddress = r.requiredString("ipaddress");
    d.platform = r.requiredString("platform");
    d.pubkey = r.requiredString("pubkey");
    d.lifetime = r.requiredInt("lifetime");
    d.tags = r.string("tags");
    d.networkName = r.string("network_name");
    d.active = r.integer("active");
    d.state = r.integer("state");
    d.exitNode = r.integer("exit_node");
    d.exitIp = r.string("exit_ip");
    // disabled is kept as a JSON boolean, while active, state and exit_node stay integers (1
    // meaning on).
    d.disabled = r.boolean("disabled");
    d.subnetRoutes = r.stringList("subnet_routes");
    d.created = r.optionalInt("created");
    return d;
}

OrderedJson TeamDevice::toOrderedJson() const {
    OrderedJson j = OrderedJson::object();
    j.insert("name", name);
    j.insert("ipaddress", ipaddress);
    j.insert("platform", platform);
    j.insert("pubkey", pubkey);
    j.insert("lifetime", lifetime);
    j.insert("tags", tags);
    j.insert("network_name", networkName);
    j.insert("active", active);
    j.insert("state", state);
    j.insert("exit_node", exitNode);
    j.insert("exit_ip", exitIp);
    j.insert("disabled", disabled);
    j.insert("subnet_routes", OrderedJson::fromStringList(subnetRoutes));
    // A missing creation time is written as null, so the created key is present in every output,
    // and fromOptional keeps a value such as 0 distinct from absence.
    j.insert("created", OrderedJson::fromOptional(created));
    return j;
}

QJsonObject TeamDevice::toJson() const {
    return toOrderedJson().toJsonObject();
}
