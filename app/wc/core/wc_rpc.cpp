/*
 * Builds and reads the JSON-RPC 2.0 objects that peers exchange inside envelopes. tagsOf maps a
 * method to the relay tags and lifetimes its request and its answer are published with. request,
 * result and error build the three message shapes, and idOf accepts only an id that is an exact
 * positive integer.
 */
#include "app/wc/core/wc_rpc.h"

#include <QHash>

#include <cmath>

namespace WcRpc {

Tags tagsOf(const QString& method) {
    // Each row pairs a tag and a ttl for the request with a tag and a ttl for its answer, around
    // one flag; for example, wc_sessionRequest uses 1108 and 900 s, and its answer uses 1109 and
    // 900 s.
    static const QHash<QString, Tags> table{
        {QStringLiteral("wc_sessionPropose"), {1100, 300, true, 1101, 300}},
        {QStringLiteral("wc_sessionSettle"), {1102, 300, false, 1103, 300}},
        {QStringLiteral("wc_sessionUpdate"), {1104, 86400, false, 1105, 86400}},
        {QStringLiteral("wc_sessionExtend"), {1106, 86400, false, 1107, 86400}},
        {QStringLiteral("wc_sessionRequest"), {1108, 900, true, 1109, 900}},
        {QStringLiteral("wc_sessionEvent"), {1110, 300, true, 1111, 300}},
        {QStringLiteral("wc_sessionDelete"), {1112, 86400, false, 1113, 86400}},
        {QStringLiteral("wc_sessionPing"), {1114, 86400, false, 1115, 86400}},
        {QStringLiteral("wc_pairingDelete"), {1000, 86400, false, 1001, 86400}},
        {QStringLiteral("wc_pairingPing"), {1002, 30, false, 1003, 30}},
        {QStringLiteral("wc_authRequest"), {3000, 86400, true, 3001, 86400}},
    };
    // A method not in the table gets tags of 0, a 300 s ttl and the flag false.
    return table.value(method, Tags{0, 300, false, 0, 300});
}

QJsonObject request(qint64 id, const QString& method, const QJsonValue& params) {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
            {QStringLiteral("method"), method},
            {QStringLiteral("params"), params}};
}

QJsonObject result(qint64 id, const QJsonValue& result) {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
            {QStringLiteral("result"), result}};
}

// An error built from text alone is still sent with its -32000 code.
QJsonObject error(qint64 id, const WcError& error) {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
            {QStringLiteral("error"), error.toJson()}};
}

std::optional<qint64> idOf(const QJsonObject& payload) {
    const QJsonValue v = payload.value(QStringLiteral("id"));
    // A string id is refused here, though WcRelay::onText accepts one for relay answers.
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // The range is 1 to 2^53 − 1, the largest integer a double holds exactly; 0, negatives, 1.5
    // and NaN all fail, since NaN fails both comparisons.
    if (!(d >= 1 && d <= 9007199254740991.0) || std::floor(d) != d)
        return std::nullopt;
    return qint64(d);
}

} // namespace WcRpc
