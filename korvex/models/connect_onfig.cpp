/*
 * Builds the tunnel configuration JSON with its keys in a fixed order; toJson goes through
 * toOrderedJson, so both forms carry the same keys and values.
 */
#include "korvex/models/connect_onfig.h"

OrderedJson ConnectConfig::toOrderedJson() const {
    OrderedJson j = OrderedJson::object();
    j.insert("allowIp", allowIp);
    j.insert("dns", OrderedJson::fromStringList(dns));
    j.insert("isFullRouting", isFullRouting);
    j.insert("subnetRoutes", OrderedJson::fromStringList(subnetRoutes));
    j.insert("excludeRoutes", OrderedJson::fromStringList(excludeRoutes));
    return j;
}

QJsonObject ConnectConfig::toJson() const {
    return toOrderedJson().toJsonObject();
}
