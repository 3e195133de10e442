/*
 * Converts the center's network map of one user. hosts and services keep absence apart from
 * emptiness: when optionalArray yields nothing they stay unset and are written back as null. derp
 * and devices are always written as arrays, empty when none came in.
 */
#include "korvex/models/team_info.h"

#include "korvex/models/json_reader.h"

TeamInfo TeamInfo::fromJson(const QJsonObject& json) {
    const JsonReader r(json, "TeamInfo");
    TeamInfo t;
    t.userkey = r.requiredString("userkey");
    if (const auto hosts = r.optionalArray("hosts"))
        t.hosts = r.objectList("hosts", *hosts, [](const QJsonObject& o) { return o; });
    if (const auto services = r.optionalArray("services"))
        t.services = r.objectList("services", *services, TeamService::fromJson);
    if (const auto derp = r.optionalArray("derp"))
        t.derp = r.objectList("derp", *derp, Derp::fromJson);
    if (const auto devices = r.optionalArray("devices"))
        t.devices = r.objectList("devices", *devices, TeamDevice::fromJson);
    return t;
}

OrderedJson TeamInfo::toOrderedJson() const {
    OrderedJson j = OrderedJson::object();
    j.insert("userkey", userkey);
    if (hosts) {
        OrderedJson list = OrderedJson::array();
        for (const QJsonObject& h : *hosts)
            list.append(OrderedJson::fromJson(h));
        j.insert("hosts", list);
    } else {
        j.insert("hosts", OrderedJson());
    }
    if (services) {
        OrderedJson list = OrderedJson::array();
        for (const TeamService& s : *services)
            list.append(s.toOrderedJson());
        j.insert("services", list);
    } else {
        j.insert("services", OrderedJson());
    }
    OrderedJson derpList = OrderedJson::array();
    for (const Derp& d : derp)
        derpList.append(d.toOrderedJson());
    j.insert("derp", derpList);
    OrderedJson deviceList = OrderedJson::array();
    for (const TeamDevice& d : devices)
        deviceList.append(d.toOrderedJson());
    j.insert("devices", deviceList);
    return j;
}

QJsonObject TeamInfo::toJson() const {
    return toOrderedJson().toJsonObject();
}
