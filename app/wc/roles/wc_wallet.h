#pragma once

#include "app/wc/core/wc_sign_client.h"
#include "app/wc/roles/wc_info.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

using WcClientPtr = std::shared_ptr<WcSignClient>;

// The wallet role: pairing with a scanned or pasted URI, the session proposal on the approval
// sheet, the remembered pairings, reconnects and the session events. Clients are kept per relay.
namespace WcWallet {

// Makes (does not start) the wallet-role client of a relay. Tests install their own.
using ClientFactory = std::function<WcClientPtr(const QString& relayUrl)>;
void setClientFactory(ClientFactory factory);
WcClientPtr makeDefaultClient(const QString& relayUrl);

// Goes back from the current page (the scan page) after a pairing. The user interface installs it.
void setGoBack(std::function<void()> goBack);

QCoro::Task<WcClientPtr> walletClient(std::optional<QString> relayUrl = std::nullopt);
QCoro::Task<WcClientPtr> walletGenClient(QString relayUrl);
void walletClientClear();
QCoro::Task<void> walletReconnect();
QCoro::Task<void> walletUriHandler(QString uri);
QCoro::Task<WcPairing> walletConnect(WcClientPtr client, QString uri);
QCoro::Task<WcClientPtr> walletGetClientByTopic(QString topic);
WcClientPtr walletGetClientByRelayUrl(const QString& relayUrl);
QCoro::Task<std::optional<QJsonObject>> getActiveSessionByTopic(QString topic);

QString wcUriTrim(const QString& uri);
bool wcUriInHistory(const QString& trimmedUri);
QJsonObject wcGetMetadata(const QString& description, const QString& name);
std::optional<QList<WcInfo>> wcLoadInfos();
bool wcSaveInfo(const WcInfo& info);
bool wcSaveInfos(const QList<WcInfo>& infos);
std::optional<QStringList> wcLoadUris();
bool wcSaveUri(const QString& uri);
bool wcSaveUris(const QStringList& uris);

void walletOnSubscribe(const WcClientPtr& client);
QCoro::Task<void> onSessionProposal(WcClientPtr client, WcProposal proposal);

// The one pending pairing of the process.
const std::optional<WcInfo>& memoWcInfo();
// The cached clients (tests).
QStringList cachedRelays();

} // namespace WcWallet
