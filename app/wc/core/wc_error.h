#pragma once

#include <QJsonObject>
#include <QString>

#include <stdexcept>

// A WalletConnect failure with the JSON-RPC error it stands for. Its text never carries a key.
// A failure made from a text alone has no code of its own (it reads as -32000); whoever answers a
// peer with it chooses the code.
class WcError : public std::runtime_error {
public:
    WcError(int code, const QString& message)
        : std::runtime_error(message.toStdString()), m_code(code), m_message(message) {}
    explicit WcError(const QString& message) : WcError(-32000, message) { m_hasCode = false; }

    int code() const { return m_code; }
    bool hasCode() const { return m_hasCode; }
    QString message() const { return m_message; }
    QJsonObject toJson() const {
        return {{QStringLiteral("code"), m_code}, {QStringLiteral("message"), m_message}};
    }

private:
    int m_code;
    QString m_message;
    bool m_hasCode = true;
};

// The error codes of WalletConnect's published list that this client sends itself.
namespace WcSdkErrors {
inline WcError userRejected() {
    return WcError(5000, QStringLiteral("User rejected."));
}
inline WcError unsupportedChains() {
    return WcError(5100, QStringLiteral("Unsupported chains."));
}
inline WcError unsupportedMethods() {
    return WcError(5101, QStringLiteral("Unsupported methods."));
}
inline WcError unsupportedNamespaceKey() {
    return WcError(5104, QStringLiteral("Unsupported namespace key."));
}
// A proposal whose expiryTimestamp has passed (the SDK's "EXPIRED").
inline WcError proposalExpired() {
    return WcError(6, QStringLiteral("Expired."));
}
inline WcError userDisconnected() {
    return WcError(6000, QStringLiteral("User disconnected."));
}
inline WcError expired() {
    return WcError(8000, QStringLiteral("Request expired."));
}
inline WcError unauthorizedUpdate() {
    return WcError(3003, QStringLiteral("Unauthorized update request."));
}
inline WcError unauthorizedExtend() {
    return WcError(3004, QStringLiteral("Unauthorized extend request."));
}
// The SDK's internal error for a topic this client has no session of.
inline WcError noMatchingSession(const QString& topic) {
    return WcError(2, QStringLiteral("No matching key. session topic doesn't exist: ") + topic);
}
} // namespace WcSdkErrors
