#pragma once

#include "app/wc/core/wc_error.h"

#include <QString>
#include <QStringList>

#include <optional>

// A WalletConnect v2 pairing URI:
//   wc:<topic>@2?expiryTimestamp=<s>&relay-protocol=irn&symKey=<64 hex>[&methods=...][&relay-url=...]
// Parameters are read by name; unknown ones are ignored.
struct PairingUri {
    QString topic; // 64 lower-case hex digits
    int version = 2;
    QString symKey; // 64 lower-case hex digits
    QString relayProtocol = QStringLiteral("irn");
    std::optional<qint64> expiryTimestamp;
    std::optional<QString> methods;  // as written after "methods="
    std::optional<QString> relayUrl; // "relay-url", when given

    // Throws WcError "bad uri: <text>" for anything that is not a version-2 pairing URI with a
    // 32-byte topic and symmetric key and a relay protocol (the symmetric key itself is never put
    // into the text).
    static PairingUri parse(const QString& text);
    // Whether its expiryTimestamp has passed at `nowSeconds` (a URI without one never expires), and
    // the failure that tells the user so.
    bool hasExpired(qint64 nowSeconds) const { return expiryTimestamp && *expiryTimestamp <= nowSeconds; }
    static WcError expiredError();
    // The URI text in the order expiryTimestamp, relay-protocol, symKey, then methods and
    // relay-url when set.
    QString toString() const;
};
