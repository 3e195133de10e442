#pragma once

#include "app/wc/core/wc_error.h"

// The program's WalletConnect error values, sent to the peer as {"code", "message"}.
namespace WC_ERRORS {
inline WcError invalidParams() {
    return WcError(1011001, QStringLiteral("INVALID_PARAMS"));
}
inline WcError sessionDelete() {
    return WcError(1011002, QStringLiteral("ON_SESSION_DELETE"));
}
inline WcError failedRegisterToWeb3() {
    return WcError(1011003, QStringLiteral("failed: register device to web3"));
}
inline WcError dynError(const QString& text) {
    return WcError(1011999, QStringLiteral("error: ") + text);
}
inline WcError unknown() {
    return dynError(QStringLiteral("unknown"));
}
// WalletConnect's published "User rejected." (5000).
inline WcError userRejected() {
    return WcSdkErrors::userRejected();
}
} // namespace WC_ERRORS
