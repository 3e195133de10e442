#pragma once

#include <QList>
#include <QString>

#include <optional>

// One coin of a fee: a denomination and a decimal amount text.
struct FeeCoin {
    QString denom;
    QString amount;
    bool operator==(const FeeCoin&) const = default;
};

// A transaction fee: the coins, the gas limit, and no payer or granter by default.
struct Fee {
    QList<FeeCoin> amount;
    qint64 gasLimit = 0;
    std::optional<QString> payer;
    std::optional<QString> granter;
    bool operator==(const Fee&) const = default;
};

// The fee used when a CosmWasm transaction is signed.
inline constexpr qint64 defaultGasLimit = 2000000;
inline FeeCoin defaultFeeAmount() {
    return {QStringLiteral("umrv"), QStringLiteral("10000")};
}
inline Fee defaultFee() {
    return {{defaultFeeAmount()}, defaultGasLimit, std::nullopt, std::nullopt};
}
