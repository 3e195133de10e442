#pragma once

#include "app/core/keys/wallet.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

// The operations the network preparation runs, as one injectable set. Each completes normally on
// success and throws an error whose text is fit to show on failure.
class NetworkPreparationSteps {
public:
    virtual ~NetworkPreparationSteps() = default;
    // Step one: the account's entry in the Qiv registry, made when missing.
    virtual QCoro::Task<void> registerDataQivIfNeed(WalletPtr wallet) = 0;
    // Step one: fee tokens from the faucet when the account (bech32 address) has none.
    virtual QCoro::Task<void> registerTokenIfNeed(QString address) = 0;
    // Step two: this device's tag, none when it has none.
    virtual QCoro::Task<std::optional<QString>> getDeviceTag() = 0;
    // Step two: the user's Vrek data, this device's entry and the main-device registration.
    virtual QCoro::Task<void> registerUserDevice(QString tag, WalletPtr wallet) = 0;

    // The process-wide set; until the registration flows install theirs, every operation throws
    // `NotWiredSteps::message`.
    static std::shared_ptr<NetworkPreparationSteps> current();
    static void setCurrent(std::shared_ptr<NetworkPreparationSteps> steps);
};

// The production default until the registration flows are wired: every operation fails loudly.
class NotWiredSteps : public NetworkPreparationSteps {
public:
    static inline const char* const message = "network preparation is not wired: ";
    QCoro::Task<void> registerDataQivIfNeed(WalletPtr) override;
    QCoro::Task<void> registerTokenIfNeed(QString) override;
    QCoro::Task<std::optional<QString>> getDeviceTag() override;
    QCoro::Task<void> registerUserDevice(QString, WalletPtr) override;
};

// `CreateBlockchainPage`'s state: the two steps run as soon as the page sets the mnemonic, the
// button retries from the step that failed and, after success, opens the home route.
class CreateBlockchainController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString mnemonic READ mnemonic WRITE setMnemonic NOTIFY mnemonicChanged)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY stateChanged)
    Q_PROPERTY(int currentStep READ currentStep NOTIFY stateChanged)
    Q_PROPERTY(int stepOneStatus READ stepOneStatus NOTIFY stateChanged)
    Q_PROPERTY(int stepTwoStatus READ stepTwoStatus NOTIFY stateChanged)
    Q_PROPERTY(int overallStatus READ overallStatus NOTIFY stateChanged)
    Q_PROPERTY(QString resultText READ resultText NOTIFY stateChanged)
    // Under "Failed!": why the run failed, in plain words; "" otherwise.
    Q_PROPERTY(QString reasonText READ reasonText NOTIFY stateChanged)
    // The button takes taps only while no run is in progress.
    Q_PROPERTY(bool buttonEnabled READ buttonEnabled NOTIFY stateChanged)
public:
    explicit CreateBlockchainController(QObject* parent = nullptr);
    // Tests give their own steps; the page uses the process-wide set.
    void setSteps(std::shared_ptr<NetworkPreparationSteps> steps) { m_steps = std::move(steps); }

    QString mnemonic() const { return m_mnemonic; }
    // The first mnemonic starts the first run (not awaited); the mnemonic never changes afterwards.
    void setMnemonic(const QString& mnemonic);
    QString buttonText() const;
    int currentStep() const { return m_currentStep; }
    int stepOneStatus() const { return m_stepOne; }
    int stepTwoStatus() const { return m_stepTwo; }
    int overallStatus() const { return m_overall; }
    QString resultText() const;
    QString reasonText() const;
    bool buttonEnabled() const { return m_overall != 0; }

    Q_INVOKABLE void tap();
    // `_onTapFun`: opens the home route when done, else runs from the right step.
    QCoro::Task<void> onTapFun();
    void resetState();

    // The translation key of the plain reason for `error`, thrown by step `step` (1 or 2).
    static QString reasonKey(const std::exception& error, int step);

    // A run that began on this installation and has not succeeded yet. A process that ends in
    // between (the phone closed during the preparation) leaves it set, and the welcome screen of
    // the next start says so; logout clears it with every other preference.
    static bool interrupted();

Q_SIGNALS:
    void mnemonicChanged();
    void stateChanged();

private:
    // The two steps. A run goes on when its page is left (the controller goes with the page): the
    // steps work on what they were handed and write their state only while `self` still stands.
    static QCoro::Task<void> registerQiv(QPointer<CreateBlockchainController> self,
                                         std::shared_ptr<NetworkPreparationSteps> steps, QString mnemonic,
                                         WalletPtr wallet);
    static QCoro::Task<void> configNet(QPointer<CreateBlockchainController> self,
                                       std::shared_ptr<NetworkPreparationSteps> steps, QString mnemonic,
                                       WalletPtr wallet);
    static void fail(const QPointer<CreateBlockchainController>& self, int step, const QString& error,
                     const QString& reason);

    std::shared_ptr<NetworkPreparationSteps> m_steps;
    QString m_mnemonic;
    // Translation keys; the texts follow the language.
    QString m_buttonKey = QStringLiteral("login_get_started");
    QString m_resultKey;
    QString m_reasonKey;
    int m_currentStep = 1;
    int m_stepOne = 0;
    int m_stepTwo = 0;
    int m_overall = 0;
};
