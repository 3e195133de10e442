/*
 * Converts a signed device payload to and from JSON.
 */
#include "korvex/models/user_signed.h"

#include "korvex/models/json_reader.h"

UserSigned UserSigned::fromJson(const QJsonObject& json) {
    const JsonReader r(json, "UserSigned");
    UserSigned u;
    u.userkey = r.requiredString("userkey");
    // isMissing chooses which key is read. For example, {"sign":"s"} with no user_sign gives
    // userSign "s", which toOrderedJson then writes under user_sign.
    u.userSign = r.isMissing("user_sign") ? r.requiredString("sign") : r.requiredString("user_sign");
    u.userPayload =
        r.isMissing("user_payload") ? r.requiredString("payload") : r.requiredString("user_payload");
    return u;
}

OrderedJson UserSigned::toOrderedJson() const {
    OrderedJson j = OrderedJson::object();
    j.insert("userkey", userkey);
    j.insert("user_sign", userSign);
    j.insert("user_payload", userPayload);
    return j;
}

QJsonObject UserSigned::toJson() const {
    return toOrderedJson().toJsonObject();
}
