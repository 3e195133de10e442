/*
 * Reads and writes a service's access list. Empty optionals are written as JSON null through
 * fromOptional, so all six keys appear in every output, in the order id, name, state, protocol,
 * allow, srcs.
 */
#include "korvex/models/team_acl.h"

#include "korvex/models/json_reader.h"

TeamAcl TeamAcl::fromJson(const QJsonObject& json) {
    const JsonReader r(json, "TeamAcl");
    TeamAcl a;
    a.id = r.requiredInt("id");
    a.name = r.requiredString("name");
    a.state = r.optionalInt("state");
    a.protocol = r.optionalString("protocol");
    a.allow = r.optionalInt("allow");
    a.srcs = r.stringList("srcs");
    return a;
}

OrderedJson TeamAcl::toOrderedJson() const {
    OrderedJson j = OrderedJson::object();
    j.insert("id", id);
    j.insert("name", name);
    j.insert("state", OrderedJson::fromOptional(state));
    j.insert("protocol", OrderedJson::fromOptional(protocol));
    j.insert("allow", OrderedJson::fromOptional(allow));
    j.insert("srcs", OrderedJson::fromStringList(srcs));
    return j;
}

QJsonObject TeamAcl::toJson() const {
    return toOrderedJson().toJsonObject();
}
