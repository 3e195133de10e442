#pragma once

#include "wc_test_support.h"

#include "app/base/platform/clock.h"
#include "app/base/platform/platform.h"
#include "app/base/utils/toaster.h"
#include "app/core/accounts/accounts_store.h"
#include "app/core/accounts/signing_gateway.h"
#include "app/core/keys/device_keys.h"
#include "app/wc/roles/wc_dapp.h"
#include "app/wc/roles/wc_flows.h"
#include "app/wc/roles/wc_settings.h"
#include "app/wc/roles/wc_sheet.h"
#include "app/wc/roles/wc_wallet.h"

#include <QDateTime>

// The test account (the BIP-39 "abandon ... about" words).
inline const char* const TestMnemonic =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

// A clock whose sleeps end at once (loading overlays keep no minimum time in these tests).
class InstantClock : public Clock {
public:
    qint64 nowMs() const override { return m_ms; }
    QDateTime now() const override { return QDateTime::currentDateTime(); }

protected:
    // Every new sleep ends on the next turn of the event loop, its deadline becoming the clock's time.
    void sleepsChanged() override {
        QMetaObject::invokeMethod(
            this,
            [this] {
                while (const std::optional<qint64> next = nextDeadline()) {
                    m_ms = qMax(m_ms, *next);
                    wakeDue();
                }
            },
            Qt::QueuedConnection);
    }

private:
    qint64 m_ms = 0;
};

class RecordingToaster : public Toaster {
public:
    QStringList texts;
    void show(int, const QString& text) override { texts.append(text); }
    void hide(int) override {}
};

// Answers every sheet by script: "approve", "reject" or "close" (no result); approve by default.
// A sheet titled `holdTitle` stays open until the test calls `release` with its decision.
class ScriptedPresenter : public WcSheetPresenter {
public:
    struct Shown {
        WcSheetRequest request;
        bool infoOnly() const { return !request.onReject; }
    };
    QList<Shown> shown;
    QStringList script;
    QString holdTitle;
    std::optional<WcPromise<QString>> held;
    int finishedSteps = 0; // steps that ran to their end

    void release(const QString& decision) {
        if (held)
            held->resolve(decision);
    }

    QCoro::Task<WcStepResult> show(WcSheetRequest request) override {
        shown.append({request});
        QString decision;
        if (!holdTitle.isEmpty() && request.title == holdTitle) {
            held.emplace();
            const WcPromise<QString> waiting = *held;
            decision = co_await waiting;
        } else {
            decision = script.isEmpty() ? QStringLiteral("approve") : script.takeFirst();
        }
        WcStep step = decision == QLatin1String("approve") ? request.onApprove : request.onReject;
        if (decision == QLatin1String("close") || !step)
            co_return WcStepResult::none();
        WcStepResult result = co_await step();
        ++finishedSteps;
        co_return result;
    }
};

// The other areas' operations, recorded.
class FakeFlows : public WcFlows {
public:
    bool entryWritten = true;
    QString signFailure;
    QStringList devices;
    QStringList calls;
    QJsonObject subSign;
    QString subNode;
    QByteArray tx = QByteArray("signed-tx");
    QJsonObject cwParams;

    QCoro::Task<bool> registerDeviceToQiv(QString pub) override {
        calls << QStringLiteral("registerDeviceToQiv ") + pub;
        co_return bool(entryWritten);
    }
    QCoro::Task<QJsonObject> signDeviceForSub(QString name) override {
        calls << QStringLiteral("signDeviceForSub ") + name;
        if (!signFailure.isEmpty())
            throw std::runtime_error(signFailure.toStdString());
        co_return QJsonObject{
            {QStringLiteral("sign"), QJsonObject{{QStringLiteral("userkey"), QStringLiteral("02ab")},
                                                 {QStringLiteral("user_sign"), QStringLiteral("c2ln")},
                                                 {QStringLiteral("user_payload"), QStringLiteral("cA==")}}},
            {QStringLiteral("qiv_node"), QStringLiteral("abcd01")}};
    }
    QCoro::Task<QJsonObject> signForAdmin() override {
        calls << QStringLiteral("signForAdmin");
        co_return QJsonObject{{QStringLiteral("userkey"), QStringLiteral("02ab")},
                              {QStringLiteral("masterkey"), QStringLiteral("bWFzdGVy")}};
    }
    void checkCwTxSignRequest(const QJsonObject& params) override {
        if (!params.value(QStringLiteral("message")).isObject())
            throw std::invalid_argument("cwTxSign: \"message\" must be an object");
    }
    QCoro::Task<QByteArray> cwTxSign(QJsonObject params) override {
        calls << QStringLiteral("cwTxSign");
        cwParams = params;
        co_return QByteArray(tx);
    }
    bool devicesUnreadable = false;
    QCoro::Task<QStringList> deviceEntryPublicKeys() override {
        if (devicesUnreadable)
            throw std::runtime_error("the device list is unreachable");
        co_return QStringList(devices);
    }
    QCoro::Task<void> subRegisterDevice(QString, QString pub, QString node, QJsonObject sign) override {
        calls << QStringLiteral("subRegisterDevice ") + pub;
        subNode = node;
        subSign = sign;
        co_return;
    }
    QCoro::Task<std::optional<QString>> getDeviceTag() override {
        co_return std::optional<QString>(QStringLiteral("pc-test"));
    }
};

// Memory stores, an instant clock, a toaster, and the test account imported and selected.
struct RolesEnvironment {
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>();
    std::shared_ptr<RecordingToaster> toaster = std::make_shared<RecordingToaster>();
    std::unique_ptr<AccountsStore> accounts;
    QString address;

    void setUp() {
        Platform::setPreferences(prefs);
        Platform::setSecureStore(secure);
        Platform::setClock(std::make_shared<InstantClock>());
        Toaster::setCurrent(toaster);
        accounts = std::make_unique<AccountsStore>(std::make_shared<SigningGateway>(), nullptr);
        AccountsStore::setShared(accounts.get());
        TestWait::run(DeviceKeys::setDeviceLocalPwd(QStringLiteral("local-pw")));
        ImportAccountFormData form{QString::fromLatin1(TestMnemonic), QStringLiteral("me"),
                                   QStringLiteral("local-pw"), AccountAdditionalData{true}};
        const auto record = TestWait::run(accounts->importAlanAccount(form));
        if (!record)
            qFatal("import failed");
        accounts->selectAccount(*record);
        address = record->publicAddress;
    }
};

// Waits until no client of the program's roles waits for an answer of its relay any more, so that
// nothing is in flight when the clients go away (at the end of the process above all).
// An answer that has arrived still resumes its waiter on a later turn of the event loop, so the
// clients count as settled once they have been idle for a few turns in a row.
inline bool settleClients() {
    auto idle = [](const WcClientPtr& c) { return !c || !c->relay() || c->relay()->pendingRequests() == 0; };
    int idleTurns = 0;
    return WcTest::waitUntil([&] {
        bool all = idle(WcDapp::currentClient());
        for (const QString& relay : WcWallet::cachedRelays())
            all = all && idle(WcWallet::walletGetClientByRelayUrl(relay));
        idleTurns = all ? idleTurns + 1 : 0;
        return idleTurns >= 3;
    });
}
