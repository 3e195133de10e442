#pragma once

#include "app/base/utils/loading.h"
#include "app/wc/roles/wc_wallet.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

// The dapp role: one client on the default relay that makes pairings for a wallet to scan and sends
// it requests ("authSub" from a new device that asks to be authorised).
namespace WcDapp {

// Makes (does not start) the dapp client; tests install their own.
void setClientFactory(std::function<WcClientPtr(const QJsonObject& metadata)> factory);
WcClientPtr makeDefaultClient(const QJsonObject& metadata);
// Forgets the dapp client (tests).
void reset();
WcClientPtr currentClient();

QCoro::Task<WcClientPtr> dappClient(std::optional<QJsonObject> metadata = std::nullopt);
QCoro::Task<WcClientPtr> dappGenClient(std::optional<QJsonObject> metadata);
void dappOnSubscribe(const WcClientPtr& client);
// The connect response for a pairing whose required "cosmos" namespace holds the methods.
QCoro::Task<WcConnectResult> dappGenerateUri(QStringList methods);
QCoro::Task<QJsonObject> dappApproval(WcConnectResult response);
QCoro::Task<QJsonObject> dappConnect(QStringList methods, std::function<void(QString)> onUri);
QCoro::Task<QJsonValue> dappRequesAuthSub(QJsonObject session, QJsonObject params);
QCoro::Task<QJsonValue> dappRequestAuth(QJsonObject session);
QCoro::Task<QJsonValue> dappRequestSignDirect(QJsonObject session);
QCoro::Task<void> dappSendAuthSub(QString name, QString pri, QString pub, QJsonObject session,
                                  std::function<void(QString)> onStatus);

} // namespace WcDapp

// The state and steps the two authorisation screens share: this device's new key pair, the pairing
// URI shown as QR code, and the progress line under it.
class AuthMixin : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap keyPair READ keyPairMap NOTIFY keyPairChanged)
    Q_PROPERTY(QString wcUri READ wcUri NOTIFY wcUriChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
public:
    explicit AuthMixin(QObject* parent = nullptr);
    ~AuthMixin() override;

    QString keyPairPri() const { return m_pri; }
    QString keyPairPub() const { return m_pub; }
    QVariantMap keyPairMap() const;
    QString wcUri() const { return m_wcUri; }
    QString status() const { return m_status; }
    QString deviceTag() const { return m_tag; }

    QCoro::Task<void> initWc();
    QCoro::Task<WcConnectResult> generateWcUri();
    QCoro::Task<void> requestAuth(WcConnectResult response);
    QCoro::Task<void> refreshWcUri();

    // From QML.
    Q_INVOKABLE void startInitWc();
    Q_INVOKABLE void startRefreshWcUri();

    void setStatus(const QString& status);

Q_SIGNALS:
    void keyPairChanged();
    void wcUriChanged();
    void statusChanged();

private:
    void onSessionConnect(const QJsonObject& session);
    // Makes a new pairing URI, closes the overlay and then waits for its session; a failure closes
    // the overlay and is toasted.
    QCoro::Task<void> showNewUri(DismissLoading dismiss);

    QString m_pri;
    QString m_pub;
    QString m_wcUri;
    QString m_status;
    QString m_tag;
    QString m_pairingTopic; // the pairing of the URI shown now
    QMetaObject::Connection m_connection;
};
