#pragma once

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
