#pragma once

#include "app/wc/core/wc_error.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The JSON-RPC framing of the sign protocol: method names, the tags and TTLs the protocol gives
// each method, and the request, result and error objects with their ids.
namespace WcRpc {

// Method names (named constants: a literal built inside an awaited call mis-builds with g++ 12).
inline const QString sessionPropose = QStringLiteral("wc_sessionPropose");
inline const QString sessionSettle = QStringLiteral("wc_sessionSettle");
inline const QString sessionUpdate = QStringLiteral("wc_sessionUpdate");
inline const QString sessionExtend = QStringLiteral("wc_sessionExtend");
inline const QString sessionRequest = QStringLiteral("wc_sessionRequest");
inline const QString sessionEvent = QStringLiteral("wc_sessionEvent");
inline const QString sessionDelete = QStringLiteral("wc_sessionDelete");
inline const QString sessionPing = QStringLiteral("wc_sessionPing");
inline const QString pairingDelete = QStringLiteral("wc_pairingDelete");
inline const QString pairingPing = QStringLiteral("wc_pairingPing");
inline const QString authRequest = QStringLiteral("wc_authRequest");

struct Tags {
    int requestTag;
    int requestTtl;
    bool prompt;
    int responseTag;
    int responseTtl;
};

// The protocol's tags and TTLs (seconds) of a method.
Tags tagsOf(const QString& method);
// The tag of a refused session proposal.
constexpr int ProposalRejectTag = 1120;

QJsonObject request(qint64 id, const QString& method, const QJsonValue& params);
QJsonObject result(qint64 id, const QJsonValue& result);
QJsonObject error(qint64 id, const WcError& error);
// The id of a request or answer as the protocol sends it: an integer JSON number from 1 to 2^53 - 1.
std::optional<qint64> idOf(const QJsonObject& payload);

} // namespace WcRpc
