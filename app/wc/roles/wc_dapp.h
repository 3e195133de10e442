#pragma once

#include "app/base/utils/loading.h"
#include "app/wc/roles/wc_wallet.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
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
// URI shown as QR code, and the progress line under it. A shown code is replaced by a fresh one,
// quietly, shortly before it expires, for as long as no main device has answered; the code it
// replaces stays valid until its own expiry.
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

    // How long before a shown code's expiry it is renewed (30 s).
    void setRenewLeadMs(qint64 ms);
    // The expiry of the code shown now (seconds since the epoch), 0 before the first.
    qint64 wcUriExpiry() const { return m_expiry; }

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
    // The key pair, the dapp client with this screen's session handler, and the first URI.
    static QCoro::Task<WcConnectResult> prepare(QPointer<AuthMixin> self, std::shared_ptr<bool> abandoned);
    // Makes a new pairing URI within the deadline, closes the overlay and then waits for its
    // session; a failure closes the overlay and is toasted.
    QCoro::Task<void> showNewUri(DismissLoading dismiss);
    // A new URI published in place of the one shown (none when `abandoned` is set by then).
    // A renewal keeps the code it replaces acceptable until that one's expiry.
    static QCoro::Task<WcConnectResult> publishNewUri(QPointer<AuthMixin> self,
                                                      std::shared_ptr<bool> abandoned, bool renewal);
    // publishNewUri within the user's deadline: the URI, or none with `failure` set to why.
    static QCoro::Task<std::optional<WcConnectResult>> publishNewUriWithin(QPointer<AuthMixin> self,
                                                                           bool renewal, QString* failure);
    void publish(const WcConnectResult& response, bool renewal);
    void scheduleRenewal();
    QCoro::Task<void> renew();
    // Whether a pairing is one of this screen's: the code shown now, or the one a renewal replaced
    // while that one has not expired.
    bool isShownPairing(const QString& pairingTopic) const;

    QString m_pri;
    QString m_pub;
    QString m_wcUri;
    QString m_status;
    QString m_tag;
    QString m_pairingTopic; // the pairing of the URI shown now
    qint64 m_expiry = 0;
    QString m_replacedTopic; // the code a quiet renewal replaced
    qint64 m_replacedExpiry = 0;
    qint64 m_renewLeadMs = 30000;
    bool m_renewFailureShown = false;
    QTimer m_renewTimer;
    QMetaObject::Connection m_connection;
};
