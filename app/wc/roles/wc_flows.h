#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The registration, console-login, contract-signing and Vrek-data operations that the
// WalletConnect handlers and the dapp role call. They belong to other areas; start-up installs
// their implementation. The default implementation throws "not wired" for every operation, so a
// program that forgot to install them fails each request loudly instead of answering wrongly.
class WcFlows {
public:
    virtual ~WcFlows() = default;

    // Main side of an authorisation: writes the sub device's entry into the user's Vrek data when it
    // has none; answers true when the entry exists afterwards, false when writing failed.
    virtual QCoro::Task<bool> registerDeviceToQiv(QString devicePublicKeyHex) = 0;
    // {"sign": the UserSigned JSON object of the sub device, "qiv_node": the active Qiv node hash}.
    virtual QCoro::Task<QJsonObject> signDeviceForSub(QString deviceName) = 0;
    // The console login answer {"userkey", "masterkey", "payload", "sign", "address"}.
    virtual QCoro::Task<QJsonObject> signForAdmin() = 0;
    // Checks that a "cwTxSign" request's parameters parse as a contract-signing request; throws the
    // parse failure's text otherwise.
    virtual void checkCwTxSignRequest(const QJsonObject& params) = 0;
    // Builds and signs (never broadcasts) the contract execution of the request with the selected
    // account: contract "contractAddress" or the Vrek data contract, fee from the request with the
    // defaults; answers the protobuf-encoded signed transaction.
    virtual QCoro::Task<QByteArray> cwTxSign(QJsonObject params) = 0;
    // The public keys (hex) of every device entry of the user's Vrek data.
    virtual QCoro::Task<QStringList> deviceEntryPublicKeys() = 0;
    // Sub side: registers this device with the main device's answer; throws the failure's text.
    virtual QCoro::Task<void> subRegisterDevice(QString devicePri, QString devicePub, QString qivNode,
                                                QJsonObject sign) = 0;
    // This device's tag (computer name, "-", last four characters of the device key), none when
    // unknown.
    virtual QCoro::Task<std::optional<QString>> getDeviceTag() = 0;

    static WcFlows& current();
    static void install(std::shared_ptr<WcFlows> flows);
};

// The default: every operation throws "walletconnect: <operation> is not wired".
class NotWiredWcFlows : public WcFlows {
public:
    QCoro::Task<bool> registerDeviceToQiv(QString devicePublicKeyHex) override;
    QCoro::Task<QJsonObject> signDeviceForSub(QString deviceName) override;
    QCoro::Task<QJsonObject> signForAdmin() override;
    void checkCwTxSignRequest(const QJsonObject& params) override;
    QCoro::Task<QByteArray> cwTxSign(QJsonObject params) override;
    QCoro::Task<QStringList> deviceEntryPublicKeys() override;
    QCoro::Task<void> subRegisterDevice(QString devicePri, QString devicePub, QString qivNode,
                                        QJsonObject sign) override;
    QCoro::Task<std::optional<QString>> getDeviceTag() override;
};
