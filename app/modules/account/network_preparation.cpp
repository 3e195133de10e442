/*
 * Runs the two-step network preparation behind `CreateBlockchainPage`. The steps come from a
 * process-wide, replaceable `NetworkPreparationSteps`, which defaults to `NotWiredSteps`, and the
 * controller takes a copy of it when built. The first mnemonic starts a run, and `tap` reruns from
 * the failed step or opens the home route after success. `registerQiv` and then `configNet` are
 * static coroutines that receive `self` as a `QPointer` and write page state only while it lives.
 * A preference marks the run interrupted from its start until `configNet` succeeds.
 */
#include "app/modules/account/network_preparation.h"

#include "app/base/platform/platform.h"
#include "app/base/platform/secure_store.h"
#include "app/base/utils/app_utils.h"
#include "app/base/utils/file_logger.h"
#include "app/core/accounts/accounts_store.h"
#include "app/core/accounts/wallets.h"
#include "app/core/keys/device_keys.h"
#include "app/core/keys/signatures.h"
#include "app/core/languages/translations.h"
#include "app/data/net/http_error.h"
#include "app/modules/screen_support.h"
#include "app/routes/navigator.h"

#include <QPointer>

namespace {
std::shared_ptr<NetworkPreparationSteps>& currentSteps() {
    // A function-local static, so the default set exists from the first call on, whatever the
    // order of static initialisation.
    static std::shared_ptr<NetworkPreparationSteps> steps = std::make_shared<NotWiredSteps>();
    return steps;
}

// Thrown by a step that failed in a way the page reports with its own toast.
struct DataError {};

// The preference that marks a run begun and not yet succeeded.
const QString kInterruptedKey = QStringLiteral("STORAGE_KEY_NETWORK_PREPARATION");
} // namespace

std::shared_ptr<NetworkPreparationSteps> NetworkPreparationSteps::current() {
    return currentSteps();
}

void NetworkPreparationSteps::setCurrent(std::shared_ptr<NetworkPreparationSteps> steps) {
    // A null argument falls back to `NotWiredSteps`, so `current` never answers null.
    currentSteps() = steps ? std::move(steps) : std::make_shared<NotWiredSteps>();
}

QCoro::Task<void> NotWiredSteps::registerDataQivIfNeed(WalletPtr) {
    // The throw happens inside the coroutine; the task carries it to whoever awaits it, where the
    // step's catch turns it into a failure. The `co_return` is what makes the body a coroutine.
    throw AppError(QString::fromLatin1(message) + QStringLiteral("registerDataQivIfNeed"));
    co_return;
}

QCoro::Task<void> NotWiredSteps::registerTokenIfNeed(QString) {
    throw AppError(QString::fromLatin1(message) + QStringLiteral("registerTokenIfNeed"));
    co_return;
}

QCoro::Task<std::optional<QString>> NotWiredSteps::getDeviceTag() {
    throw AppError(QString::fromLatin1(message) + QStringLiteral("getDeviceTag"));
    co_return std::nullopt;
}

QCoro::Task<void> NotWiredSteps::registerUserDevice(QString, WalletPtr) {
    throw AppError(QString::fromLatin1(message) + QStringLiteral("registerUserDevice"));
    co_return;
}

// The steps are captured once here, so a later `setCurrent` does not reach this controller. A
// language change re-emits `stateChanged` so the translated texts are read again.
CreateBlockchainController::CreateBlockchainController(QObject* parent)
    : QObject(parent), m_steps(NetworkPreparationSteps::current()) {
    connect(&Translations::instance(), &Translations::localeChanged, this,
            &CreateBlockchainController::stateChanged);
}

void CreateBlockchainController::setMnemonic(const QString& mnemonic) {
    // Only the first non-empty mnemonic is taken; every later set, and an empty one, is ignored.
    if (!m_mnemonic.isEmpty() || mnemonic.isEmpty())
        return;
    m_mnemonic = mnemonic;
    emit mnemonicChanged();
    resetState();
    Screens::start(onTapFun());
}

QString CreateBlockchainController::buttonText() const {
    return Translations::text(m_buttonKey);
}

QString CreateBlockchainController::resultText() const {
    return m_resultKey.isEmpty() ? QString() : Translations::text(m_resultKey);
}

QString CreateBlockchainController::reasonText() const {
    return m_reasonKey.isEmpty() ? QString() : Translations::text(m_reasonKey);
}

// Checks run in order: a secure-store error first, then the listed HTTP kinds, then an exact match
// on the device-limit text, and last a step default. For example, a `BadStatus` from step 2 gives
// "prepare_reason_refused", while a plain error from step 2 gives "prepare_reason_device".
QString CreateBlockchainController::reasonKey(const std::exception& error, int step) {
    if (dynamic_cast<const SecureStoreError*>(&error))
        return QStringLiteral("secure_store_unavailable");
    if (const auto* http = dynamic_cast<const HttpError*>(&error)) {
        switch (http->kind()) {
        case HttpError::Kind::ConnectionRefused:
        case HttpError::Kind::ConnectTimeout:
        case HttpError::Kind::ReceiveTimeout:
        case HttpError::Kind::Network:
        case HttpError::Kind::Cancelled:
        case HttpError::Kind::Truncated:
        case HttpError::Kind::DeadlineExceeded:
        case HttpError::Kind::UntrustedPeer: // nothing was sent to a listener that is not ours
            return QStringLiteral("prepare_reason_unreachable");
        case HttpError::Kind::InvalidRequest:
        case HttpError::Kind::BadStatus:
        case HttpError::Kind::BadBody:
        case HttpError::Kind::TooLarge:
            return QStringLiteral("prepare_reason_refused");
        }
    }
    if (QLatin1String(error.what()) == QLatin1String(Identity::DevicesExceededText))
        return QStringLiteral("prepare_reason_device_limit");
    return step == 1 ? QStringLiteral("prepare_reason_account") : QStringLiteral("prepare_reason_device");
}

bool CreateBlockchainController::interrupted() {
    return Platform::preferences().getBool(kInterruptedKey).value_or(false);
}

void CreateBlockchainController::resetState() {
    // A step one that already succeeded is kept, so a retry starts at step 2; otherwise both steps
    // start over from step 1. `m_overall` returns to 0, which disables the button for the run.
    if (m_stepOne == 1) {
        m_currentStep = 2;
    } else {
        m_stepOne = 0;
        m_currentStep = 1;
    }
    m_stepTwo = 0;
    m_overall = 0;
    m_resultKey.clear(); // the button keeps its label, "login_try_again" during a retry
    m_reasonKey.clear();
    emit stateChanged();
}

void CreateBlockchainController::tap() {
    // `m_overall` is 0 while a run is in progress, so taps during a run do nothing.
    if (!buttonEnabled())
        return;
    Screens::start(onTapFun());
}

QCoro::Task<void> CreateBlockchainController::onTapFun() {
    // Status 1 means success: the button now leaves for the home route instead of running again.
    if (m_overall == 1) {
        Navigator::instance().offAllNamed(QStringLiteral("/dashboard"));
        co_return;
    }
    // The mnemonic was generated or validated by the account road.
    const WalletPtr wallet = Wallets::genWallet(m_mnemonic);
    // Read before `resetState`, which decides from the same value which step the new run shows as
    // current.
    const bool onlyStepTwo = m_stepOne == 1;
    resetState();
    // Marked before any step: a process that ends from here on leaves the mark for the next start.
    Platform::preferences().setBool(kInterruptedKey, true);
    // Steps keep running if the page goes; the `QPointer` becomes null when the controller is
    // deleted, and every write checks it.
    const QPointer<CreateBlockchainController> self(this);
    if (onlyStepTwo)
        co_await configNet(self, m_steps, m_mnemonic, wallet);
    else
        co_await registerQiv(self, m_steps, m_mnemonic, wallet);
}

void CreateBlockchainController::fail(const QPointer<CreateBlockchainController>& self, int step,
                                      const QString& error, const QString& reason) {
    // The failure is logged even when the page is gone. The failed step and the whole run get
    // status 2, and the button becomes "try again".
    fLogger().e(step == 1 ? QStringLiteral("registerQiv failed") : QStringLiteral("configNet failed"), error);
    if (!self)
        return; // the page was left: its results are no longer shown
    (step == 1 ? self->m_stepOne : self->m_stepTwo) = 2;
    self->m_overall = 2;
    self->m_resultKey = QStringLiteral("login_failed");
    self->m_reasonKey = reason;
    self->m_buttonKey = QStringLiteral("login_try_again");
    emit self->stateChanged();
    AppUtils::showToasts(error); // an empty text shows nothing
}

QCoro::Task<void> CreateBlockchainController::registerQiv(QPointer<CreateBlockchainController> self,
                                                          std::shared_ptr<NetworkPreparationSteps> steps,
                                                          QString mnemonic, WalletPtr wallet) {
    // The handlers only record what failed; the failure is reported once after the try block
    // through `fail`.
    QString error;
    QString reason;
    bool failed = false;
    try {
        co_await steps->registerDataQivIfNeed(wallet);
        // Step one's token request uses the chain address encoded from the wallet's account hash.
        const QString address = Wallets::encodeChainAddress(wallet->accountHash());
        co_await steps->registerTokenIfNeed(address);
    } catch (const std::exception& e) {
        failed = true;
        error = QString::fromUtf8(e.what());
        reason = reasonKey(e, 1);
    }
    if (failed) {
        fail(self, 1, error, reason);
        co_return;
    }
    // Step one is marked done and step 2 current before step two starts, so a later failure in
    // step two retries only step two.
    if (self) {
        self->m_stepOne = 1;
        self->m_currentStep = 2;
        emit self->stateChanged();
    }
    // Step two is awaited directly, so one run covers both steps when step one succeeds.
    co_await configNet(self, std::move(steps), std::move(mnemonic), std::move(wallet));
}

QCoro::Task<void> CreateBlockchainController::configNet(QPointer<CreateBlockchainController> self,
                                                        std::shared_ptr<NetworkPreparationSteps> steps,
                                                        QString mnemonic, WalletPtr wallet) {
    QString error;
    QString reason;
    bool failed = false;
    try {
        const std::optional<QString> tag = co_await steps->getDeviceTag();
        // A missing tag becomes an empty text; the same value goes to the device registration and
        // to the imported account's form.
        const QString deviceTag = tag.value_or(QString());
        co_await steps->registerUserDevice(deviceTag, wallet);
        const QString password = co_await DeviceKeys::getDeviceLocalPwd();
        // An empty local password, a missing accounts store or no imported record all raise
        // `DataError`.
        if (password.isEmpty())
            throw DataError();
        AccountsStore* accounts = AccountsStore::shared();
        if (!accounts)
            throw DataError();
        ImportAccountFormData form{mnemonic, deviceTag, password, AccountAdditionalData{true}};
        const std::optional<AccountRecord> record = co_await accounts->importAlanAccount(form);
        if (!record)
            throw DataError();
        accounts->selectAccount(*record);
    } catch (const DataError&) {
        // A data failure clears the error text, so `fail` shows no second toast; the "data error"
        // toast is shown only while the page stands.
        failed = true;
        error.clear();
        reason = QStringLiteral("prepare_reason_data");
        if (self)
            AppUtils::showToasts(QStringLiteral("data error"));
    } catch (const std::exception& e) {
        failed = true;
        error = QString::fromUtf8(e.what());
        reason = reasonKey(e, 2);
    }
    if (failed) {
        fail(self, 2, error, reason);
        co_return;
    }
    // The device is registered and the account stored: nothing is left for a later start to finish.
    Platform::preferences().remove(kInterruptedKey);
    if (!self)
        co_return;
    // Both steps succeeded: status 1 re-enables the button, which now reads "get started" and
    // opens the home route.
    self->m_stepTwo = 1;
    self->m_overall = 1;
    self->m_resultKey = QStringLiteral("login_successful");
    self->m_buttonKey = QStringLiteral("login_get_started");
    emit self->stateChanged();
}
