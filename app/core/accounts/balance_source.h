#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

// One balance of an address: a denomination and its amount as an exact decimal text.
struct Balance {
    QString denom;
    QString amount;

    // The amount, a blank and the denomination.
    QString toString() const { return amount + QLatin1Char(' ') + denom; }
    bool operator==(const Balance&) const = default;
};

// The chain's bank balances of an address. The chain area fills it.
class BalanceSource {
public:
    virtual ~BalanceSource() = default;
    // Throws a plain message text on failure.
    virtual QCoro::Task<QList<Balance>> getBalances(QString address) = 0;
};
