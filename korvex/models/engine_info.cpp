/*
 * Serialises the engine start parameters with snake_case keys in a fixed order; netMode is written
 * by its name through chainModeName and deny as a JSON array of strings.
 */
#include "korvex/models/engine_info.h"

OrderedJson EngineInfo::toOrderedJson() const {
    OrderedJson j = OrderedJson::object();
    j.insert("port", port);
    j.insert("userkey", userkey);
    j.insert("device_privkey", devicePrivkey);
    j.insert("auth_key", authKey);
    j.insert("base_url", baseUrl);
    j.insert("net_mode", chainModeName(netMode));
    j.insert("qiv", qiv);
    j.insert("resolver_address", resolverAddress);
    j.insert("master_key", masterKey);
    j.insert("deny", OrderedJson::fromStringList(deny));
    j.insert("log_file", OrderedJson::fromOptional(logFile));
    return j;
}

QJsonObject EngineInfo::toJson() const {
    return toOrderedJson().toJsonObject();
}
