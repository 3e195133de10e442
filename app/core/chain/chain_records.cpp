/*
 * Converts the chain's JSON records to and from typed structs. Each fromJson reads through a
 * JsonReader named after its type, whose required accessors and fail() report malformed input.
 * Each toOrderedJson writes its keys in a fixed order, so the compact text is stable. CwTxSignReq
 * also turns its optional fee coins and gas limit into the Fee used for signing, filling gaps from
 * the default fee.
 */
#include "chain_records.h"

#include "korvex/models/json_reader.h"
#include "korvex/models/model_error.h"

#include <QJsonArray>

QivInfo QivInfo::fromJson(const QJsonObject& json) {
    const JsonReader r(json, "QivInfo");
    QivInfo info;
    info.id = r.requiredString("id");
    info.qiv = r.requiredString("qiv");
    info.owner = r.requiredString("owner");
    // The date must parse as ISO 8601; a text that does not parse is reported through the reader
    // rather than kept as an invalid QDateTime.
    const QString created = r.requiredString("created_at");
    info.createdAt = QDateTime::fromString(created, Qt::ISODateWithMs);
    if (!info.createdAt.isValid())
        r.fail(QStringLiteral("\"created_at\" is not an ISO 8601 date-time"));
    // token_id may be any JSON value. When absent it stays undefined and is written back with a
    // default OrderedJson value rather than left out.
    info.tokenId = json.value(QLatin1String("token_id"));
    return info;
}

OrderedJson QivInfo::toOrderedJson() const {
    OrderedJson j = OrderedJson::object();
    j.insert("id", id);
    j.insert("qiv", qiv);
    j.insert("owner", owner);
    // Milliseconds are written, so a value read with Qt::ISODateWithMs round-trips.
    j.insert("created_at", createdAt.toString(Qt::ISODateWithMs));
    j.insert("token_id", tokenId.isUndefined() ? OrderedJson() : OrderedJson::fromJson(tokenId));
    return j;
}

QivNodehash QivNodehash::fromJson(const QJsonObject& json) {
    const JsonReader r(json, "QivNodehash");
    const QJsonObject data = r.requiredObject("data");
    const JsonReader d(data, "QivNodeHashData");
    // The key must exist; its value may be a hex string, taken as it is, or an array of byte
    // values.
    if (d.isMissing("node"))
        d.fail(QStringLiteral("\"node\" is required"));
    const QJsonValue node = data.value(QLatin1String("node"));
    QivNodehash out;
    if (node.isString()) {
        out.data.node = node.toString();
        // A string node is returned as it stands; it is not checked as hex here.
        return out;
    }
    if (!node.isArray())
        d.fail(QStringLiteral("\"node\" must be a hex text or an array of bytes"));
    QByteArray bytes;
    for (const QJsonValue& v : node.toArray()) {
        // Each element must be an integer from 0 to 255. For example, [1, 255] becomes "01ff",
        // while 256 or -1 fails.
        const auto n = JsonReader::asInteger(v);
        if (!n || *n < 0 || *n > 255)
            d.fail(QStringLiteral("\"node\" holds a value that is not a byte"));
        bytes.append(char(*n));
    }
    out.data.node = QString::fromLatin1(bytes.toHex());
    return out;
}

OrderedJson QivNodehash::toOrderedJson() const {
    OrderedJson d = OrderedJson::object();
    d.insert("node", data.node);
    OrderedJson j = OrderedJson::object();
    j.insert("data", d);
    return j;
}

CenterQivRegister CenterQivRegister::fromJson(const QJsonObject& json) {
    const JsonReader r(json, "CenterQivRegister");
    // Both keys are required; the braces fill qiv, then address, in declaration order.
    return {r.requiredString("qiv"), r.requiredString("address")};
}

OrderedJson CenterQivRegister::toOrderedJson() const {
    OrderedJson j = OrderedJson::object();
    j.insert("qiv", qiv);
    j.insert("address", address);
    return j;
}

CwTxSignReq CwTxSignReq::fromJson(const QJsonObject& json) {
    const JsonReader r(json, "CwTxSignReq");
    CwTxSignReq req;
    req.message = OrderedJson::fromJson(r.requiredObject("message"));
    // Absent fees stay nullopt, which toPbFee treats differently from an empty list: absent gives
    // one default coin, while an empty list gives no coins.
    if (const auto fees = r.optionalArray("fees")) {
        req.fees = r.objectList("fees", *fees, [](const QJsonObject& o) {
            const JsonReader c(o, "Coin");
            // Both parts of a coin stay optional, so toPbFee can fill a missing part from the
            // default coin.
            return Coin{c.optionalString("denom"), c.optionalString("amount")};
        });
    }
    req.gasLimit = r.optionalInt("gasLimit");
    req.contractAddress = r.optionalString("contractAddress");
    req.memo = r.optionalString("memo");
    return req;
}

OrderedJson CwTxSignReq::toOrderedJson() const {
    OrderedJson j = OrderedJson::object();
    // Absent optionals are left out entirely, so reading the output back with fromJson restores
    // the same nullopt states.
    if (fees) {
        OrderedJson list = OrderedJson::array();
        for (const Coin& c : *fees) {
            OrderedJson coin = OrderedJson::object();
            if (c.denom)
                coin.insert("denom", *c.denom);
            if (c.amount)
                coin.insert("amount", *c.amount);
            list.append(coin);
        }
        j.insert("fees", list);
    }
    if (gasLimit)
        j.insert("gasLimit", *gasLimit);
    j.insert("message", message);
    if (contractAddress)
        j.insert("contractAddress", *contractAddress);
    if (memo)
        j.insert("memo", *memo);
    return j;
}

Fee CwTxSignReq::toPbFee() const {
    const FeeCoin fallback = defaultFeeAmount();
    Fee fee;
    if (fees) {
        // For example, fees [{"denom": "x"}] gives one coin with denom "x" and the default coin's
        // amount.
        for (const Coin& c : *fees)
            fee.amount.append({c.denom.value_or(fallback.denom), c.amount.value_or(fallback.amount)});
    } else {
        fee.amount.append(fallback);
    }
    // A gas limit of 0 is treated like an absent one and gives defaultGasLimit; any other value,
    // such as 150000, is kept.
    fee.gasLimit = gasLimit && *gasLimit != 0 ? *gasLimit : defaultGasLimit;
    return fee;
}
