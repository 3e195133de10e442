#pragma once

#include "app/base/constant/default_fee.h"
#include "korvex/models/ordered_json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Records of the Qiv registry, the indexer, the center's name registration and the "cwTxSign"
// request. Readers throw ModelError for a missing required key or a wrong type.

// One name record of the indexer.
struct QivInfo {
    QString id;
    QString qiv;   // the name
    QString owner; // bech32 address
    QDateTime createdAt;
    QJsonValue tokenId; // any JSON, undefined when absent

    static QivInfo fromJson(const QJsonObject& json);
    // "id", "qiv", "owner", "created_at" (ISO 8601), "token_id".
    OrderedJson toOrderedJson() const;
};

// The registry's answer {"data": {"node": ...}}; `node` is always hex here.
struct QivNodeHashData {
    QString node;
};

struct QivNodehash {
    QivNodeHashData data;

    // "node" may be a hex text or an array of byte values (0-255); the array becomes its hex text.
    static QivNodehash fromJson(const QJsonObject& json);
    OrderedJson toOrderedJson() const;
    QByteArray toJsonText() const { return toOrderedJson().toCompact(); }
};

// The center's name registration: the message and the center's answer.
struct CenterQivRegister {
    QString qiv;
    QString address;

    static CenterQivRegister fromJson(const QJsonObject& json);
    OrderedJson toOrderedJson() const;
    QByteArray toJsonText() const { return toOrderedJson().toCompact(); }
};

// A coin of a "cwTxSign" request; both parts optional.
struct Coin {
    std::optional<QString> denom;
    std::optional<QString> amount;
};

// The parameters of a "cwTxSign" request.
struct CwTxSignReq {
    OrderedJson message; // an object (required)
    std::optional<QList<Coin>> fees;
    std::optional<qint64> gasLimit;
    std::optional<QString> contractAddress;
    std::optional<QString> memo; // read and written, not used

    static CwTxSignReq fromJson(const QJsonObject& json);
    // "fees", "gasLimit", "message", "contractAddress", "memo" (absent ones left out).
    OrderedJson toOrderedJson() const;

    // The fee to sign with: the request's coins with missing parts taken from the default fee
    // coin (one default coin without "fees"), the gas limit or the default one when absent or 0.
    Fee toPbFee() const;
};

// The data name of an account is "vrekdata" followed by its bech32 address.
inline const char* const VrekDataQivPrefix = "vrekdata";
