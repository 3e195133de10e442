#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The controllers of the phone's account road: welcome, create, back-up, repeat, restore, import,
// set password and success. Each view creates its own controller; the views only bind and call.

// The welcome screen. `fromLogout` is the form opened by logout. After a network preparation that
// did not finish (the application closed during it) the screen says so and leads to the restore
// of the account from its words, which prepares the network again.
class OnboardingController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool fromLogout MEMBER m_fromLogout NOTIFY fromLogoutChanged)
    Q_PROPERTY(bool preparationInterrupted READ preparationInterrupted CONSTANT)
public:
    explicit OnboardingController(QObject* parent = nullptr);
    bool preparationInterrupted() const { return m_interrupted; }
    Q_INVOKABLE void tapLogin();
    Q_INVOKABLE void tapCreateAccount();
    Q_INVOKABLE void tapImportAccount();
    // The words' page of the restore road.
    Q_INVOKABLE void tapRestoreInterrupted();
    Q_INVOKABLE void openTermsOfService();
    Q_INVOKABLE void openPrivacyPolicy();
Q_SIGNALS:
    void fromLogoutChanged();

private:
    bool m_fromLogout = false;
    bool m_interrupted = false;
};

// `CreateAccountPage`: the password rule, then the mnemonic (made once and kept), then the back-up
// page in this page's place.
class CreateAccountController : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    using QObject::QObject;
    Q_INVOKABLE void tapContinue(const QString& password, const QString& confirmation);
    QCoro::Task<void> continueFlow(QString password, QString confirmation);
    const std::optional<QString>& mnemonic() const { return m_mnemonic; }

private:
    std::optional<QString> m_mnemonic;
};

// `BackUpAccountPage`: the mnemonic on show, revealed once tapped.
class BackUpAccountController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString mnemonic READ mnemonic WRITE setMnemonic NOTIFY mnemonicChanged)
    Q_PROPERTY(QStringList words READ words NOTIFY mnemonicChanged)
    Q_PROPERTY(bool revealed READ revealed NOTIFY revealedChanged)
public:
    using QObject::QObject;
    QString mnemonic() const { return m_mnemonic; }
    void setMnemonic(const QString& mnemonic);
    QStringList words() const;
    bool revealed() const { return m_revealed; }

    Q_INVOKABLE void reveal();
    Q_INVOKABLE void tapRegenerate();
    QCoro::Task<void> regenerate();
    Q_INVOKABLE void tapCopy();
    Q_INVOKABLE void tapContinue();
Q_SIGNALS:
    void mnemonicChanged();
    void revealedChanged();

private:
    QString m_mnemonic;
    bool m_revealed = false;
};

// `RepeatMnemonicPage`: the selection reported by the confirm view; "create_account" is enabled
// when it equals the words in order.
class RepeatMnemonicController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString mnemonic READ mnemonic WRITE setMnemonic NOTIFY mnemonicChanged)
    Q_PROPERTY(QStringList words READ words NOTIFY mnemonicChanged)
    Q_PROPERTY(QStringList selectedWords READ selectedWords WRITE setSelectedWords NOTIFY selectionChanged)
    Q_PROPERTY(bool createButtonEnabled READ createButtonEnabled NOTIFY selectionChanged)
public:
    using QObject::QObject;
    QString mnemonic() const { return m_mnemonic; }
    void setMnemonic(const QString& mnemonic);
    QStringList words() const;
    QStringList selectedWords() const { return m_selected; }
    void setSelectedWords(const QStringList& words);
    bool createButtonEnabled() const;
    Q_INVOKABLE void tapCreateAccount();
Q_SIGNALS:
    void mnemonicChanged();
    void selectionChanged();

private:
    QString m_mnemonic;
    QStringList m_selected;
};

// `RecoverAccountPage` and `ImportAccountPage`.
class ImportAccountController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    // The validation text of the entered text, "" while it is valid or nothing was entered.
    Q_PROPERTY(QString error READ error NOTIFY textChanged)
    Q_PROPERTY(bool importEnabled READ importEnabled NOTIFY textChanged)
public:
    using QObject::QObject;
    QString text() const { return m_text; }
    QString error() const { return m_error.value_or(QString()); }
    bool importEnabled() const;
    Q_INVOKABLE void textEdited(const QString& text);
    Q_INVOKABLE void tapImport();
    // `RecoverAccountPage`'s two buttons.
    Q_INVOKABLE void tapRecoverContinue();
    Q_INVOKABLE void tapRecoverCancel();
Q_SIGNALS:
    void textChanged();

private:
    QString m_text;
    std::optional<QString> m_error;
};

// `SetPwdPage`: the password rule, then the success page with the mnemonic, or, with an empty one,
// the authorised-login sheet.
class SetPwdController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString mnemonic MEMBER m_mnemonic NOTIFY mnemonicChanged)
public:
    using QObject::QObject;
    Q_INVOKABLE void tapContinue(const QString& password, const QString& confirmation);
    // Answers whether the password passed the rule and was stored.
    QCoro::Task<bool> continueFlow(QString password, QString confirmation);

    // Shows the authorised-login sheet over the page (the authorised-login screens install it).
    static std::function<void()>& showAuthorizedLogin();
Q_SIGNALS:
    void mnemonicChanged();
    // The password passed: the view drops the fields' focus.
    void accepted();

private:
    QString m_mnemonic;
};

// `CreateSuccessPage`: a fresh device key pair for this installation and the account's address.
class CreateSuccessController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString mnemonic READ mnemonic WRITE setMnemonic NOTIFY mnemonicChanged)
    Q_PROPERTY(QString walletAddress READ walletAddress NOTIFY walletAddressChanged)
public:
    using QObject::QObject;
    QString mnemonic() const { return m_mnemonic; }
    // Setting the mnemonic runs `getDeviceInfos` without waiting for it.
    void setMnemonic(const QString& mnemonic);
    QString walletAddress() const { return m_address; }
    QCoro::Task<void> getDeviceInfos();
    Q_INVOKABLE void tapContinue();
Q_SIGNALS:
    void mnemonicChanged();
    void walletAddressChanged();

private:
    QString m_mnemonic;
    QString m_address;
};

// The words of a mnemonic text, split at runs of white space.
QStringList mnemonicWords(const QString& mnemonic);
