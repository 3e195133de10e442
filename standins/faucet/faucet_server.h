#pragma once

#include "standin_http.h"

#include <QHash>

#include <functional>
#include <memory>

// The faucet's credit on the chain's bank. The local network fills it with the chain stand-in;
// a faucet without one refuses every request.
class BankCreditor {
public:
    virtual ~BankCreditor() = default;
    // Adds `amount` of `denom` to the balance of `address`; "" when done, else the reason.
    virtual QString credit(const QString& address, const QString& denom, qint64 amount) = 0;
};

// The faucet stand-in: POST "/credit" with "Authorization: Bearer <token>" and the body
// {"denom", "address"}; answers the envelope with "data" {"denom", "address", "amount"}. Like a
// public faucet it credits an address once per cool-down and refuses a further request in that
// time with an envelope that says when to come back.
class FaucetServer {
public:
    struct Settings {
        QString token; // "" refuses every request
        QString denom = QStringLiteral("umrv");
        qint64 amount = 10000000;
        qint64 cooldownSeconds = 600;
        // Milliseconds since the epoch; none: the system clock.
        std::function<qint64()> clock = {};
    };

    explicit FaucetServer(Settings settings) : m_settings(std::move(settings)) {}
    void setCreditor(std::shared_ptr<BankCreditor> creditor) { m_creditor = std::move(creditor); }
    StandinAnswer handle(const StandinRequest& request);

private:
    qint64 now() const;

    Settings m_settings;
    std::shared_ptr<BankCreditor> m_creditor;
    QHash<QString, qint64> m_lastCredit; // address -> ms of its last credit within the cool-down
};
