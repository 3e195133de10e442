/*
 * Decodes and encodes the relay records: a Derp holds a RegionsData, which maps keys to Region
 * records, and each Region holds a list of Node records. Each fromJson makes a JsonReader and
 * hands the nested decoder to objectList, nested or a try block, so an error deep inside carries
 * every outer record and key in its message. Each toOrderedJson writes its keys in a fixed order,
 * and toJson converts that result.
 */
#include "korvex/models/derp.h"

#include "korvex/models/json_reader.h"

Node Node::fromJson(const QJsonObject& json) {
    const JsonReader r(json, "Node");
    Node n;
    n.name = r.requiredString("Name");
    n.hostName = r.requiredString("HostName");
    n.regionId = r.requiredInt("RegionID");
    // An absent or null "IPv4" gives an empty string, but a present value of another type still
    // throws.
    n.ipv4 = r.string("IPv4");
    return n;
}

OrderedJson Node::toOrderedJson() const {
    OrderedJson j = OrderedJson::object();
    j.insert("Name", name);
    j.insert("HostName", hostName);
    j.insert("RegionID", regionId);
    j.insert("IPv4", ipv4);
    return j;
}

QJsonObject Node::toJson() const {
    return toOrderedJson().toJsonObject();
}

Region Region::fromJson(const QJsonObject& json) {
    const JsonReader r(json, "Region");
    Region g;
    // requiredArray checks the key first, then each element is decoded; a node at index 2 without
    // "HostName" fails as: Region: "Nodes"[2]: Node: required key "HostName" is missing.
    g.nodes = r.objectList("Nodes", r.requiredArray("Nodes"), Node::fromJson);
    g.regionId = r.requiredInt("RegionID");
    g.regionCode = r.requiredString("RegionCode");
    g.regionName = r.requiredString("RegionName");
    return g;
}

OrderedJson Region::toOrderedJson() const {
    OrderedJson list = OrderedJson::array();
    for (const Node& n : nodes)
        list.append(n.toOrderedJson());
    OrderedJson j = OrderedJson::object();
    j.insert("Nodes", list);
    j.insert("RegionID", regionId);
    j.insert("RegionCode", regionCode);
    j.insert("RegionName", regionName);
    return j;
}

QJsonObject Region::toJson() const {
    return toOrderedJson().toJsonObject();
}

RegionsData RegionsData::fromJson(const QJsonObject& json) {
    const JsonReader r(json, "RegionsData");
    const QJsonObject regions = r.requiredObject("Regions");
    RegionsData d;
    for (auto it = regions.begin(); it != regions.end(); ++it) {
        // Every value under "Regions" must be an object; the region key goes into the message so
        // the failing entry can be found.
        if (!it.value().isObject())
            r.fail(QStringLiteral("\"Regions\".\"%1\" must be an object, got %2")
                       .arg(it.key(), JsonReader::typeName(it.value())));
        try {
            d.regions.insert(it.key(), Region::fromJson(it.value().toObject()));
        } catch (const ModelError& e) {
            r.fail(QStringLiteral("\"Regions\".\"%1\": %2").arg(it.key(), e.message()));
        }
    }
    return d;
}

OrderedJson RegionsData::toOrderedJson() const {
    OrderedJson map = OrderedJson::object();
    // QMap iterates in ascending key order, so regions are written sorted by key, whatever order
    // they were read in.
    for (auto it = regions.begin(); it != regions.end(); ++it)
        map.insert(it.key(), it.value().toOrderedJson());
    OrderedJson j = OrderedJson::object();
    j.insert("Regions", map);
    return j;
}

QJsonObject RegionsData::toJson() const {
    return toOrderedJson().toJsonObject();
}

Derp Derp::fromJson(const QJsonObject& json) {
    const JsonReader r(json, "Derp");
    Derp d;
    d.id = r.requiredInt("id");
    // "type", "created", "is_used" and "state" fall back to 0 when absent or null, yet
    // toOrderedJson always writes them, so a round trip adds those keys.
    d.type = r.integer("type");
    d.ip = r.requiredString("ip");
    d.regionName = r.requiredString("region_name");
    // nested prefixes any RegionsData error, for example: Derp: "data": RegionsData: required key
    // "Regions" is missing.
    d.data = r.nested("data", r.requiredObject("data"), RegionsData::fromJson);
    d.expireTime = r.requiredInt("expire_time");
    d.created = r.integer("created");
    d.isUsed = r.integer("is_used");
    d.state = r.integer("state");
    return d;
}

OrderedJson Derp::toOrderedJson() const {
    OrderedJson j = OrderedJson::object();
    j.insert("id", id);
    j.insert("type", type);
    j.insert("ip", ip);
    j.insert("region_name", regionName);
    j.insert("data", data.toOrderedJson());
    j.insert("expire_time", expireTime);
    j.insert("created", created);
    j.insert("is_used", isUsed);
    j.insert("state", state);
    return j;
}

QJsonObject Derp::toJson() const {
    return toOrderedJson().toJsonObject();
}
