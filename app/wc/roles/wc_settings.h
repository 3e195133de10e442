#pragma once

#include "app/wc/core/wc_relay.h"

#include <QJsonObject>
#include <QString>

// The WalletConnect settings of the program: one value each. The relay address and project id come
// from the configured endpoints; the maker's web site and icon are settings too.
namespace WcSettings {

inline const char* const ChainId = "cosmos:merovan-dev-1";

QString defaultRelay();
QString projectId();
QString makerUrl();
QString makerIcon();

// How long a flow the user started may take before the user is told that it failed (scanning or
// pasting a pairing code, opening the pairing screen); each relay handshake and request of the
// program's clients has the same bound. 15 s unless replaced (tests use short ones).
inline constexpr int DefaultUserDeadlineMs = 15000;
int userDeadlineMs();
void setUserDeadlineMs(int ms);
// The options of one of the program's clients: relay, project id and the deadlines above.
WcRelayOptions relayOptions(const QString& relayUrl);

// Replaces the configured values (tests, and a deployment that sets them at start-up).
void setOverrides(QString relay, QString projectId, QString makerUrl = {}, QString makerIcon = {});
void clearOverrides();

// {name, description, url: the maker's address, icons: [the icon]}.
QJsonObject metadata(const QString& name, const QString& description);
// Wallet role: name "vrek(wallet)".
QJsonObject walletMetadata();
// Dapp role: name "vrek(dapp)".
QJsonObject dappMetadata();

} // namespace WcSettings
