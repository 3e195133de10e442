#pragma once

#include "app/routes/screen_controller.h"

#include <QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>

class MobileHomeController;

// "/user_account": the account's address (shortened, copied on tap), the mnemonic row on the main
// device, the password row and the logout sheet.
class UserAccountController : public ScreenController {
    Q_OBJECT
    Q_PROPERTY(QString walletAddress READ walletAddress NOTIFY walletAddressChanged)
    Q_PROPERTY(QString shortAddress READ shortAddress NOTIFY walletAddressChanged)
    // The mnemonic row exists only on the main device.
    Q_PROPERTY(bool isMainDevice READ isMainDevice CONSTANT)
public:
    explicit UserAccountController(QObject* parent = nullptr);
    void onInit() override;

    QString walletAddress() const;
    QString shortAddress() const;
    bool isMainDevice() const;

    Q_INVOKABLE void copyAddress();
    // Reads the local password and opens "/backup" with it.
    Q_INVOKABLE void openBackup();
    QCoro::Task<void> openBackupFlow();
    Q_INVOKABLE void openLocalPwd();

Q_SIGNALS:
    void walletAddressChanged();

private:
    // The home controller that holds the address, when one is registered.
    MobileHomeController* homeController() const;
};

// Starts logout (not awaited): the logout dialog and sheet call it after closing themselves.
class LogoutAction : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    using QObject::QObject;
    Q_INVOKABLE void start();
};
