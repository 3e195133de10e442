#pragma once

#include "app/core/accounts/sign_direct.h"
#include "app/wc/core/wc_sign_client.h"

#include <QJsonObject>
#include <QVariantMap>

#include <memory>

// The request handlers of the wallet role, registered on chain "cosmos:merovan-dev-1".
// Custom methods, in this order: "any", "sign", "auth", "authSub", "cwTxSign".
void wcRegisterHandleAny(const std::shared_ptr<WcSignClient>& client);
// Cosmos methods, in this order: "cosmos_getAccounts", "cosmos_getAccount", "cosmos_signDirect",
// "cosmos_signAmino", "cosmos_getSharedSecret".
void wcRegisterHandleCosmos(const std::shared_ptr<WcSignClient>& client);

namespace WcHandlers {

// The handlers themselves (session topic and request parameters in, the answer out; failures are
// WcError values or texts that the client answers as -32602).
QCoro::Task<QJsonValue> cosmosHandleGetAccounts(QString topic, QJsonValue params);
QCoro::Task<QJsonValue> cosmosHandleGetAccount(QString topic, QJsonValue params);
QCoro::Task<QJsonValue> cosmosHandleSignDirect(QString topic, QJsonValue params);
QCoro::Task<QJsonValue> cosmosHandle(QString topic, QJsonValue params);
QCoro::Task<QJsonValue> cosmosHandleGetSharedSecret(QString topic, QJsonValue params);
QCoro::Task<QJsonValue> wcHandleAuthSub(QString topic, QJsonValue params);
QCoro::Task<QJsonValue> wcHandleSign(QString topic, QJsonValue params);
QCoro::Task<QJsonValue> wcHandleAuth(QString topic, QJsonValue params);
QCoro::Task<QJsonValue> wcHandleCwTxSign(QString topic, QJsonValue params);

// The SignDoc of a request's "signDoc": "bodyBytes" and "authInfoBytes" are hex when they are a
// text of hex digits of even length, else standard base64; the rest as `parseSignDocValues` reads.
SignDoc signDocOfRequest(const QJsonObject& signDoc);

} // namespace WcHandlers
