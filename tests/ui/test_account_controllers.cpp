// The account screens' controllers over the real stores: the new-account road through network
// preparation to the home route, restore validation, the password rule, the passcode page, login,
// the password change, the mnemonic viewer, the account page and logout's navigation.
#include "account_fixture.h"
#include "test_env.h"

#include "app/base/config/app_config.h"
#include "app/base/platform/os_kind.h"
#include "app/base/stores/storage_utils.h"
#include "app/core/accounts/wallets.h"
#include "app/core/languages/translations.h"
#include "app/modules/account/account_road.h"
#include "app/modules/account/password_pages.h"
#include "app/modules/account/password_rule.h"
#include "app/modules/backup/backup_controller.h"
#include "app/modules/local_pwd/local_pwd_controller.h"
#include "app/modules/user_account/user_account_controller.h"
#include "app/widgets/mnemonic_confirm_model.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Builds the address the navigator reports for an account screen, so comparisons with
// `PageRecorder` entries match exactly: `pageUrl("SetPwdPage")` gives
// "qrc:/Plovera/Screens/account/SetPwdPage.qml".
QString pageUrl(const char* name) {
    return QStringLiteral("qrc:/Plovera/Screens/account/") + name + ".qml";
}

// The BIP-39 test vector of 0x7f... entropy: a second account.
const char* const kOtherMnemonic =
    "legal winner thank year wave sausage worth useful legal winner thank yellow";

// A secure store that stops at one of its writes and removals (counted from `stopAt`): as a crash
// there (that operation and every later one fails), as a single refusal, or as a refusal reported
// for an operation that the store carried out nonetheless.
class InterruptingSecureStore : public MemorySecureStore {
public:
    // Crash throws before the counted operation and marks the store dead, so that operation and
    // every later read, write and removal throw. Refusal throws before the counted operation once,
    // and later operations go through. TakenButRefused performs the operation and then throws.
    enum Stop { Crash, Refusal, TakenButRefused };
    // Resets the count, so only operations after this call are counted: writes made while the
    // fixture and accounts are set up never reach the stop.
    void stopAt(int change, Stop how) {
        m_seen = 0;
        m_stopAt = change;
        m_how = how;
    }
    // True once the counted operation was attempted. With five changes in a full run, the count
    // ends at 5, so `stopAt(5)` is never reached while `stopAt(4)` is.
    bool stopReached() const { return m_seen > m_stopAt; }
    // A new process: everything answers again.
    void resume() {
        // -1 never equals the post-incremented count, which starts at 0, so after a resume no
        // operation is stopped again.
        m_stopAt = -1;
        m_dead = false;
    }

    // Reads are not counted as changes; they fail only after a crash, as every call into a stopped
    // process does.
    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (m_dead)
            throw SecureStoreError("the process has stopped");
        co_return co_await MemorySecureStore::read(key);
    }
    QCoro::Task<void> write(QString key, QString value) override {
        // Decided before the inner write, so Crash and Refusal throw with nothing written, while
        // TakenButRefused lets the write land and throws only afterwards.
        const bool refuse = change();
        co_await MemorySecureStore::write(key, value);
        if (refuse)
            throw SecureStoreError("the keychain refused");
    }
    QCoro::Task<void> remove(QString key) override {
        // Same order as `write`: the removal is skipped on Crash and Refusal, and carried out and
        // then reported as refused on TakenButRefused.
        const bool refuse = change();
        co_await MemorySecureStore::remove(key);
        if (refuse)
            throw SecureStoreError("the keychain refused");
    }

private:
    // Throws when the operation must not happen; answers whether it must be reported as refused
    // after it happened.
    bool change() {
        // A dead store throws before counting, so after a crash the count stays one past the stop
        // and `stopReached` keeps holding.
        if (m_dead)
            throw SecureStoreError("the process has stopped");
        // Post-increment: the first change compares 0 with `m_stopAt`, the second compares 1, and
        // so on.
        if (m_seen++ != m_stopAt)
            return false;
        if (m_how == TakenButRefused)
            return true;
        // Only Crash leaves the store dead; Refusal throws just this once.
        m_dead = m_how == Crash;
        throw SecureStoreError("the keychain refused");
    }
    int m_seen = 0;
    int m_stopAt = -1;
    Stop m_how = Crash;
    bool m_dead = false;
};

} // namespace

// Each slot runs against a fresh `AccountFixture` and `PageRecorder` made in `init` and dropped in
// `cleanup`, so stores, navigator and registry start empty in every test and every data row.
class TestAccountControllers : public QObject {
    Q_OBJECT
    std::unique_ptr<AccountFixture> f;
    // Records every push, replace and replace-all the navigator emits. `last()` answers an empty
    // page when nothing was shown, which lets tests compare `.page` without a size check first.
    std::unique_ptr<PageRecorder> pages;

    // What a new process knows: nothing in memory, only the stored state; `selected` is the
    // account it selects.
    void restartAccounts(const AccountRecord& selected) {
        // The navigator and registry are reset, and the routes installed again, so no controller
        // or page built over the old store survives into the new process.
        Navigator::instance().reset();
        ControllerRegistry::instance().reset();
        installAppRoutes();
        // The device-key memo and the opened wallets are dropped so the next reads go to the
        // secure store, as a new process would.
        DeviceKeys::resetMemo();
        Wallets::forgetAll();
        f->accounts = std::make_unique<AccountsStore>(std::make_shared<SigningGateway>(), nullptr);
        AccountsStore::setShared(f->accounts.get());
        // Only what `loadAccounts` finds in the stores exists afterwards; the record passed in
        // just chooses which of them is selected.
        TestWait::run(f->accounts->loadAccounts());
        f->accounts->selectAccount(selected);
        // Clears the change's own toast so the login that follows is checked against its toasts
        // alone.
        f->toaster->texts.clear();
    }

    // What the user does next: the unlock accepts `password` and refuses `refused`; the mnemonic
    // viewer, opened as the account page opens it, shows the words; the wallet a restart needs
    // opens; `refused` opens no credentials.
    void expectAccountOnlyUnder(const QString& password, const QString& refused,
                                const QList<QPair<AccountRecord, const char*>>& accounts) {
        {
            // Scoped, so the login controller is gone before the account page and the mnemonic
            // viewer are opened.
            LoginController login;
            QVERIFY(waitUntil([&] { return login.isSetUp(); }));
            // The refused password must give exactly one login error toast and leave the route
            // unchanged before the accepted one is tried.
            login.tapLogin(refused);
            QCOMPARE(f->toaster->texts, QStringList({Translations::text("login_password_error")}));
            login.tapLogin(password);
            QCOMPARE(Navigator::instance().currentRoute(), "/dashboard");
        }
        // Goes through the account page the way the user does, so the viewer gets the password the
        // account page hands it, not one passed in here.
        QVERIFY(Navigator::instance().toNamed("/user_account"));
        auto* page = ControllerRegistry::instance().find<UserAccountController>();
        QVERIFY(page);
        TestWait::run(page->openBackupFlow());
        auto* viewer = ControllerRegistry::instance().find<BackupController>();
        QVERIFY(viewer);
        TestWait::run(viewer->loadKey());
        viewer->show();
        // Only the first listed account is selected after `restartAccounts`, so only its words are
        // expected in the viewer.
        QCOMPARE(viewer->words().join(' '), QString::fromLatin1(accounts.first().second));
        // A restart needs the selected wallet to open from what is stored; its address must be
        // that of the first account.
        const WalletPtr wallet = TestWait::run(Accounts::getWallet());
        QCOMPARE(wallet->address(), accounts.first().first.publicAddress);
        // Every account listed must open under the accepted password and stay closed under the
        // refused one, so a change that re-sealed only some of them fails here.
        for (const auto& [record, mnemonic] : accounts) {
            const auto opened = TestWait::run(
                f->accounts->gateway().readCredentials(record.chainId, record.accountId, password));
            QVERIFY(opened.ok());
            QCOMPARE(opened.value().mnemonic, QString::fromLatin1(mnemonic));
            QVERIFY(!TestWait::run(
                         f->accounts->gateway().readCredentials(record.chainId, record.accountId, refused))
                         .ok());
        }
    }

private slots:
    void init() {
        // Set before the fixture is built, so every test starts as a mobile main app in English
        // unless it changes this itself.
        Os::setCurrent(OsKind::Android);
        Translations::instance().updateLocale("en", "US");
        AppConfig::appType = AppType::main;
        f = std::make_unique<AccountFixture>();
        pages = std::make_unique<PageRecorder>();
    }
    void cleanup() {
        // The recorder goes first, before the fixture's destructor resets the navigator it is
        // connected to.
        pages.reset();
        f.reset();
        // Tests that script the shuffle leave a source installed; clearing it keeps the next
        // test's shuffle unscripted.
        MnemonicConfirmModel::setRandomSource(nullptr);
    }

    // ---- the new-account road

    void createRoadEndsOnTheHomeRoute() {
        OnboardingController welcome;
        welcome.tapCreateAccount();
        QCOMPARE(pages->last().page, pageUrl("CreateAccountPage"));

        // The mnemonic is generated here, so later controllers receive it through `setMnemonic`
        // from the recorded page properties, as the screens would.
        CreateAccountController create;
        TestWait::run(create.continueFlow("secret1", "secret1"));
        QCOMPARE(f->storedPassword(), "secret1");
        QCOMPARE(pages->last().kind, "replace"); // back from the back-up page leads to the welcome
        QCOMPARE(pages->last().page, pageUrl("BackUpAccountPage"));
        // Taken from the page properties so every later step works on the exact words the user was
        // shown.
        const QString mnemonic = pages->last().props.value("mnemonic").toString();
        QCOMPARE(mnemonicWords(mnemonic).size(), 12);
        // A second continue reuses the kept mnemonic.
        TestWait::run(create.continueFlow("secret1", "secret1"));
        QCOMPARE(pages->last().props.value("mnemonic").toString(), mnemonic);

        BackUpAccountController backUp;
        backUp.setMnemonic(mnemonic);
        QVERIFY(!backUp.revealed());
        backUp.tapContinue(); // works without revealing
        QCOMPARE(pages->last().page, pageUrl("RepeatMnemonicPage"));

        RepeatMnemonicController repeat;
        repeat.setMnemonic(mnemonic);
        // A reversed order must leave the create button disabled, and a tap on it must not
        // navigate: the recorder's count stays the same.
        QStringList reversed = repeat.words();
        std::reverse(reversed.begin(), reversed.end());
        repeat.setSelectedWords(reversed);
        QVERIFY(!repeat.createButtonEnabled());
        const int before = pages->shown.size();
        repeat.tapCreateAccount();
        QCOMPARE(pages->shown.size(), before);
        repeat.setSelectedWords(repeat.words());
        QVERIFY(repeat.createButtonEnabled());
        repeat.tapCreateAccount();
        QCOMPARE(pages->last().page, pageUrl("CreateSuccessPage"));

        // Read before the success page, to show that it produces a new device key pair rather than
        // reusing the one that already exists.
        const QString oldDeviceKey = TestWait::run(DeviceKeys::getDeviceKeyPair()).pub;
        CreateSuccessController success;
        success.setMnemonic(mnemonic);
        // The address arrives asynchronously after `setMnemonic`, so the test waits for it to
        // become non-empty.
        QVERIFY(waitUntil([&] { return !success.walletAddress().isEmpty(); }));
        QVERIFY(success.walletAddress().startsWith("tev1"));
        QVERIFY(TestWait::run(DeviceKeys::getDeviceKeyPair()).pub != oldDeviceKey); // a fresh device key
        success.tapContinue();
        QCOMPARE(pages->last().page, pageUrl("CreateBlockchainPage"));

        // Scripted steps stand in for the network; the run starts without a failure or a hold.
        auto steps = std::make_shared<FakeSteps>();
        CreateBlockchainController prepare;
        prepare.setSteps(steps);
        QVERIFY(!prepare.buttonEnabled());
        prepare.setMnemonic(mnemonic); // the run starts at once, without a tap
        // Status 1 is the state in which the result reads "Successful！", as the checks after it
        // show.
        QVERIFY(waitUntil([&] { return prepare.overallStatus() == 1; }));
        // The four calls in order: both calls of step one on the new wallet's address, then the
        // device tag, then the device registration under that tag.
        QCOMPARE(steps->calls, QStringList({"registerDataQivIfNeed:" + success.walletAddress(),
                                            "registerTokenIfNeed:" + success.walletAddress(), "getDeviceTag",
                                            "registerUserDevice:linux-ab12"}));
        QCOMPARE(prepare.resultText(), "Successful！");
        QCOMPARE(prepare.buttonText(), "Get started");
        // The account is stored under the local password and selected.
        const AccountRecord selected = f->accounts->selectedAccount();
        QCOMPARE(selected.publicAddress, success.walletAddress());
        // The stored account is named after the device tag that `getDeviceTag` returned.
        QCOMPARE(selected.name, "linux-ab12");
        // The mnemonic must open under the local password stored by the create page, "secret1",
        // proving the account was sealed with it.
        const auto creds = TestWait::run(
            f->accounts->gateway().readCredentials(selected.chainId, selected.accountId, "secret1"));
        QVERIFY(creds.ok());
        QCOMPARE(creds.value().mnemonic, mnemonic);

        prepare.tap();
        QVERIFY(waitUntil([] { return Navigator::instance().currentRoute() == "/dashboard"; }));
        // The road's pages were replaced, not stacked, so going back from home cannot return into
        // it.
        QCOMPARE(Navigator::instance().depth(), 1); // no page of the road beneath
    }

    // Each failing step: which statuses, toasts and retries follow.
    void preparationFailures_data() {
        // Columns: the operation that throws, the expected statuses of both steps and the current
        // step after the failure, and the operation names the retry calls.
        QTest::addColumn<QString>("failAt");
        QTest::addColumn<int>("stepOne");
        QTest::addColumn<int>("stepTwo");
        QTest::addColumn<int>("currentStep");
        QTest::addColumn<QStringList>("retryCalls");
        // The faucet and QIV registrations both belong to step one, so either failure leaves step
        // one failed (2) with step two untouched (0), and the retry repeats all four calls.
        QTest::newRow("faucet") << "registerTokenIfNeed" << 2 << 0 << 1
                                << QStringList({"registerDataQivIfNeed", "registerTokenIfNeed",
                                                "getDeviceTag", "registerUserDevice"});
        QTest::newRow("qiv") << "registerDataQivIfNeed" << 2 << 0 << 1
                             << QStringList({"registerDataQivIfNeed", "registerTokenIfNeed", "getDeviceTag",
                                             "registerUserDevice"});
        // A failing device registration leaves step one done (1) and step two failed (2); the
        // retry starts at step two with `getDeviceTag` and `registerUserDevice` only.
        QTest::newRow("device") << "registerUserDevice" << 1 << 2 << 2
                                << QStringList({"getDeviceTag", "registerUserDevice"});
    }
    void preparationFailures() {
        QFETCH(QString, failAt);
        // A stored local password is needed; without it, step two fails with "data error" instead,
        // as a later test shows.
        f->setPassword("secret1");
        auto steps = std::make_shared<FakeSteps>();
        steps->failAt = failAt;
        CreateBlockchainController prepare;
        prepare.setSteps(steps);
        prepare.setMnemonic(kMnemonic);
        // Status 2 is the failed state, the one in which the result reads "Failed！" and the button
        // offers a retry.
        QVERIFY(waitUntil([&] { return prepare.overallStatus() == 2; }));
        QTEST(prepare.stepOneStatus(), "stepOne");
        QTEST(prepare.stepTwoStatus(), "stepTwo");
        QTEST(prepare.currentStep(), "currentStep");
        QCOMPARE(prepare.resultText(), "Failed！");
        QCOMPARE(prepare.buttonText(), "Try again");
        // The toast is exactly the text the failing step threw, shown once.
        QCOMPARE(f->toaster->texts, QStringList({steps->failText}));
        QVERIFY(prepare.buttonEnabled());

        // The retry runs from the step that failed; its label stays "Try again" while it runs.
        steps->calls.clear();
        steps->failAt.clear();
        // Holding step two freezes the retry mid-run so its in-progress state can be checked.
        steps->holdStepTwo = true;
        prepare.tap();
        // `holding` turns true only once the held step is reached, so the retry's own checks
        // cannot run early.
        QVERIFY(waitUntil([&] { return steps->holding; }));
        QCOMPARE(prepare.overallStatus(), 0);
        QVERIFY(!prepare.buttonEnabled());
        QCOMPARE(prepare.buttonText(), "Try again");
        QCOMPARE(prepare.currentStep(), 2);
        QCOMPARE(prepare.stepTwoStatus(), 0);
        // If this tap started a second run, every operation would be called twice and the names
        // compared at the end would not match.
        prepare.tap(); // disabled: no second run
        steps->release();
        QVERIFY(waitUntil([&] { return prepare.overallStatus() == 1; }));
        QStringList names;
        // Strips each call's argument, so "registerUserDevice:linux-ab12" becomes
        // "registerUserDevice" and the rows need no addresses.
        for (const QString& c : steps->calls)
            names << c.section(':', 0, 0);
        QTEST(names, "retryCalls");
    }

    // Leaving the page (the controller goes with it) during step one does not stop the run: step
    // two still registers the device and stores the account; nothing is shown any more.
    void preparationGoesOnWhenThePageIsLeft() {
        f->setPassword("secret1");
        auto steps = std::make_shared<FakeSteps>();
        // The run is held inside step one, in `registerTokenIfNeed`, so the controller can be
        // destroyed while it is still in flight.
        steps->holdStepOne = true;
        auto prepare = std::make_unique<CreateBlockchainController>();
        prepare->setSteps(steps);
        prepare->setMnemonic(kMnemonic);
        QVERIFY(waitUntil([&] { return steps->holding; }));
        // Destroying the controller stands for leaving the page; the release that follows lets the
        // run go on without it.
        prepare.reset();
        steps->release();
        // The account appears only after step two has run, so its existence proves the run
        // finished with no controller left.
        QVERIFY(waitUntil([&] { return !f->accounts->accounts().isEmpty(); }));
        QCOMPARE(steps->calls.last(), "registerUserDevice:linux-ab12");
        QCOMPARE(f->accounts->selectedAccount().name, "linux-ab12");
        // With no page left, neither success nor any failure may raise a toast.
        QVERIFY(f->toaster->texts.isEmpty());
    }

    // No local password is stored here, so step one (network only) succeeds and step two, which
    // stores the account, fails.
    void preparationWithoutPasswordIsADataError() {
        auto steps = std::make_shared<FakeSteps>();
        CreateBlockchainController prepare;
        prepare.setSteps(steps);
        prepare.setMnemonic(kMnemonic);
        QVERIFY(waitUntil([&] { return prepare.overallStatus() == 2; }));
        QCOMPARE(prepare.stepOneStatus(), 1);
        QCOMPARE(prepare.stepTwoStatus(), 2);
        QCOMPARE(f->toaster->texts, QStringList({"data error"}));
        QVERIFY(prepare.buttonEnabled());
        QVERIFY(f->accounts->accounts().isEmpty());
    }

    // Without installed steps, the process-wide default fails loudly.
    void preparationStepsNotWiredFailLoudly() {
        // Drops the steps the fixture's wiring installed, and no `setSteps` call follows, so the
        // controller falls back to the process-wide default.
        NetworkPreparationSteps::setCurrent(nullptr);
        f->setPassword("secret1");
        CreateBlockchainController prepare;
        prepare.setMnemonic(kMnemonic);
        QVERIFY(waitUntil([&] { return prepare.overallStatus() == 2; }));
        QCOMPARE(prepare.stepOneStatus(), 2);
        // The default names the first operation it was asked for, which shows that step one is
        // where the run stops.
        QCOMPARE(f->toaster->texts, QStringList({"network preparation is not wired: registerDataQivIfNeed"}));
        QVERIFY(f->accounts->accounts().isEmpty());
    }

    // ---- restore

    void restoreValidation_data() {
        // Each row pairs the text typed into the import field with the exact error shown, or ""
        // for an accepted mnemonic.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        const QString valid = kMnemonic;
        QTest::newRow("empty") << ""
                               << "mnemonic cannot be empty";
        QTest::newRow("comma") << "abandon, abandon"
                               << "Invalid character";
        // Each "abandon " takes 8 characters, so 11 * 8 - 1 = 87 is the space between the eleventh
        // word and "about": the words stay the same and only the separator changes.
        QTest::newRow("line break") << QString(valid).replace(11 * 8 - 1, 1, "\n") << "Invalid character";
        QTest::newRow("eleven words")
            << valid.section(' ', 0, 10) << "Mnemonic must have at exactly 12 or 24 words";
        // Eleven valid words plus "abandon" in place of "about" give twelve dictionary words whose
        // checksum does not match.
        QTest::newRow("wrong checksum word") << valid.section(' ', 0, 10) + " abandon"
                                             << "Invalid mnemonic";
        QTest::newRow("upper case") << valid.toUpper() << "Invalid mnemonic";
        // Produces two spaces before the last word; the row expects "Invalid mnemonic", not a
        // character error.
        QTest::newRow("doubled space") << QString(valid).replace("about", " about") << "Invalid mnemonic";
        QTest::newRow("valid") << valid << "";
        // The hint's example, typed as it stands, is refused for its number of words only.
        for (const char* locale : {"en_US", "zh_CN"})
            QTest::newRow(qPrintable(QStringLiteral("hint example ") + locale))
                << Translations::lookup("login_mnemonics_hint", locale).section('\n', 1)
                << "Mnemonic must have at exactly 12 or 24 words";
    }
    // Every row is checked three ways: the error text, the import button's state, and what a tap
    // on import does.
    void restoreValidation() {
        QFETCH(QString, text);
        QFETCH(QString, error);
        ImportAccountController import;
        import.textEdited(text);
        QCOMPARE(import.error(), error);
        // The empty row has an error of its own, so `!text.isEmpty()` only matters for a text that
        // is empty yet shows no error.
        QCOMPARE(import.importEnabled(), error.isEmpty() && !text.isEmpty());
        import.tapImport();
        if (error.isEmpty()) {
            QCOMPARE(pages->last().page, pageUrl("SetPwdPage"));
            QCOMPARE(pages->last().props.value("mnemonic").toString(), text);
        } else {
            // A refused mnemonic must not navigate at all, not even to the same page.
            QVERIFY(pages->shown.isEmpty());
        }
    }

    // Runs the restore road from the first screen to the success page, the page at which the
    // created and the restored roads meet.
    void restoreRoadImportsUnderThePassword() {
        ImportAccountController import;
        import.tapRecoverContinue();
        QCOMPARE(pages->last().page, pageUrl("ImportAccountPage"));
        SetPwdController setPwd;
        // Set through the property system, as the page hands it in, rather than through a setter.
        setPwd.setProperty("mnemonic", QString(kMnemonic));
        QVERIFY(TestWait::run(setPwd.continueFlow("  abcdef  ", "  abcdef  ")));
        // Leading and trailing spaces are part of the password; they are not trimmed when stored.
        QCOMPARE(f->storedPassword(), "  abcdef  "); // stored as typed
        QCOMPARE(pages->last().page, pageUrl("CreateSuccessPage"));
        QCOMPARE(pages->last().props.value("mnemonic").toString(), kMnemonic);
    }

    void setPwdWithoutMnemonicOpensTheAuthorizedLoginSheet() {
        int shown = 0;
        // The hook is a replaceable function; it is reset at the end so later tests do not call
        // into this test's counter.
        SetPwdController::showAuthorizedLogin() = [&shown] { ++shown; };
        SetPwdController setPwd;
        QVERIFY(TestWait::run(setPwd.continueFlow("secret1", "secret1")));
        QCOMPARE(shown, 1);
        // Without a mnemonic the flow opens the sheet through the hook and pushes no page.
        QVERIFY(pages->shown.isEmpty());
        SetPwdController::showAuthorizedLogin() = nullptr;
    }

    // ---- the password rule

    void passwordRule_data() {
        // Each row gives a password, its confirmation and the translation key of the expected
        // failure, or "" when the rule accepts them.
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("key");
        QTest::newRow("five characters") << "abcde"
                                         << "abcde"
                                         << "login_pwd_length_tip";
        // Six spaces fail with the length tip while six letters with spaces around them pass, so
        // spaces alone do not make the length.
        QTest::newRow("six spaces") << "      "
                                    << "      "
                                    << "login_pwd_length_tip";
        QTest::newRow("spaces around six letters") << "  abcdef  "
                                                   << "  abcdef  "
                                                   << "";
        // 16 characters pass and 17 fail, and 5 fail too, so the rows bracket both ends of the
        // allowed length.
        QTest::newRow("seventeen") << QString(17, 'a') << QString(17, 'a') << "login_pwd_length_tip";
        QTest::newRow("sixteen") << QString(16, 'a') << QString(16, 'a') << "";
        QTest::newRow("last character differs") << "abcdefg"
                                                << "abcdefh"
                                                << "login_pwd_inconsistent";
        // An empty field gives the security hint rather than the inconsistency or the length tip.
        QTest::newRow("empty confirmation") << "abcdefg"
                                            << ""
                                            << "login_security_hint";
        QTest::newRow("empty password") << ""
                                        << "abcdefg"
                                        << "login_security_hint";
        // Underscores alone pass, so the rule asks for no mix of character kinds.
        QTest::newRow("no kinds test") << "______"
                                       << "______"
                                       << "";
    }
    void passwordRule() {
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, key);
        // The rule is checked on its own first, then through the create page, so the page and the
        // rule must agree row by row.
        QCOMPARE(PasswordRule::check(password, confirmation), key);
        // The page stores only what passed, and toasts the failure's text.
        CreateAccountController create;
        TestWait::run(create.continueFlow(password, confirmation));
        // Only a password that passed is stored; a refused one leaves the secure store without a
        // password entry.
        QCOMPARE(f->storedPassword(), key.isEmpty() ? password : QString());
        QCOMPARE(f->toaster->texts, key.isEmpty() ? QStringList() : QStringList({Translations::text(key)}));
    }

    void changePassword_data() {
        QTest::addColumn<QString>("oldEntry");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("key");
        // The old password is checked before the new one's length: a wrong old entry with a
        // three-character new one gives the password error, not the length tip.
        QTest::newRow("wrong old before short new") << "wrong1"
                                                    << "abc"
                                                    << "abc"
                                                    << "login_password_error";
        QTest::newRow("seventeen") << "secret1" << QString(17, 'x') << QString(17, 'x')
                                   << "login_pwd_length_tip";
        QTest::newRow("empty field") << "secret1"
                                     << ""
                                     << "abcdefg"
                                     << "login_security_hint";
        QTest::newRow("inconsistent") << "secret1"
                                      << "abcdefg"
                                      << "abcdefG"
                                      << "login_pwd_inconsistent";
        // Spaces are kept in the new password, as they are on creation.
        QTest::newRow("spaces kept") << "secret1"
                                     << " abcdef "
                                     << " abcdef "
                                     << "login_successful";
    }
    void changePassword() {
        QFETCH(QString, oldEntry);
        QFETCH(QString, newPassword);
        QFETCH(QString, confirmation);
        QFETCH(QString, key);
        f->setPassword("secret1");
        // Opening the account page first gives the password page a page to return to, so the route
        // after a success can be checked.
        QVERIFY(Navigator::instance().toNamed("/user_account"));
        QVERIFY(Navigator::instance().toNamed("/local_pwd"));
        auto* controller = ControllerRegistry::instance().find<LocalPwdController>();
        QVERIFY(controller);
        const bool ok = TestWait::run(controller->changeFlow(oldEntry, newPassword, confirmation));
        QCOMPARE(ok, key == "login_successful");
        // Success and every failure each raise exactly one toast, the text of the row's key.
        QCOMPARE(f->toaster->texts, QStringList({Translations::text(key)}));
        // A failed change leaves "secret1" in place; a successful one stores the new password
        // exactly as typed.
        QCOMPARE(f->storedPassword(), ok ? newPassword : QString("secret1"));
        QCOMPARE(Navigator::instance().currentRoute(), ok ? "/user_account" : "/local_pwd");
    }

    // ---- the password change keeps the account

    // A change of the local password, stopped at each write and removal of the secure store in
    // turn: as a crash there (that operation and everything after it fails: the process is gone),
    // as one refusal of the keychain, or as a refusal reported for a write it carried out. A fresh
    // process over what is stored then finds the account under exactly one of the two passwords,
    // the one the unlock accepts and the one the user was told of.
    void passwordChangeInterrupted_data() {
        // The row chooses how the store stops; the test itself loops over the position of the
        // stop.
        QTest::addColumn<int>("how");
        QTest::newRow("crash") << int(InterruptingSecureStore::Crash);
        QTest::newRow("refusal") << int(InterruptingSecureStore::Refusal);
        QTest::newRow("taken but refused") << int(InterruptingSecureStore::TakenButRefused);
    }
    void passwordChangeInterrupted() {
        QFETCH(int, how);
        const QString oldPassword = QStringLiteral("old-pass-1");
        const QString newPassword = QStringLiteral("new-pass-2");
        // The loop moves the stop one change later each round, until a round runs every change
        // without reaching it.
        for (int stopAt = 0;; ++stopAt) {
            const QString where = QStringLiteral("stopped at change %1").arg(stopAt);
            pages.reset();
            f.reset(); // before the next one: a fixture's end clears what the next one installed
            f = std::make_unique<AccountFixture>();
            pages = std::make_unique<PageRecorder>();
            // Installed over the fixture's plain secure store, so every read, write and removal
            // below goes through the stop logic.
            auto store = std::make_shared<InterruptingSecureStore>();
            Platform::setSecureStore(store);
            // Stored before the imports, so both accounts are sealed under the old password from
            // the start.
            store->entries.insert(StorageKeys::deviceLocalPwd, oldPassword);
            const AccountRecord account = f->importAccount(oldPassword);
            ImportAccountFormData second{QString::fromLatin1(kOtherMnemonic), QStringLiteral("tag"),
                                         oldPassword, AccountAdditionalData{true}};
            // A second account makes sure the change has more than one set of credentials to
            // re-seal, and that a stop between them is covered.
            const std::optional<AccountRecord> other = TestWait::run(f->accounts->importAlanAccount(second));
            QVERIFY(other);
            // The same own-device record the login test stores before using `LoginController`, the
            // controller the check after the restart uses too.
            TeamDevice own;
            own.pubkey = "02ab";
            StorageUtils::saveDeviceInfo(own);

            // Armed only now: `stopAt` resets the count, so the writes of the setup above are not
            // counted.
            store->stopAt(stopAt, InterruptingSecureStore::Stop(how));
            const bool changed = TestWait::run(changeLocalPassword(oldPassword, newPassword, newPassword));
            // Read before `resume`, because `resume` does not lower the count and the later
            // restart adds operations of its own.
            const bool reached = store->stopReached();
            // The first toast must tell the user what really happened: success only if the change
            // reports it, otherwise that the password was not changed.
            QCOMPARE(f->toaster->texts.value(0),
                     Translations::text(changed ? "login_successful" : "login_pwd_not_changed"));

            store->resume();
            // The restart's reads now succeed; what it finds is only what reached the store before
            // the stop.
            restartAccounts(account);
            const QString stored = store->entries.value(StorageKeys::deviceLocalPwd);
            QVERIFY2(stored == oldPassword || stored == newPassword, qPrintable(where));
            // The stored password is new exactly when the user was told the change succeeded, so
            // the toast never disagrees with what the unlock will accept.
            QVERIFY2(changed == (stored == newPassword), qPrintable(where));
            // The other of the two passwords must open nothing at all after the restart.
            const QString refused = stored == oldPassword ? newPassword : oldPassword;
            expectAccountOnlyUnder(stored, refused, {{account, kMnemonic}, {*other, kOtherMnemonic}});
            // A failed check inside the helper only returns from the helper, so the test must stop
            // here itself and name the stop that broke.
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(where));
            // Whatever the stop, after the restart's load no journal entry is left in the store.
            QVERIFY2(!store->entries.contains(StorageKeys::passwordChangeJournal), qPrintable(where));
            if (!reached) {
                QVERIFY(changed); // every step ran: the change is done
                // The journal, the password, the two accounts, the journal's removal.
                QCOMPARE(stopAt, 5);
                break;
            }
        }
    }

    // Credentials that do not open with the old password (written under a password that was
    // changed before they followed it) cannot be re-sealed: they are left as they are and the
    // change goes on.
    void passwordChangeLeavesUnreadableCredentials() {
        // The local password is "secret1", but the account below is sealed under "secret0", so the
        // change cannot open it with the old password.
        f->setPassword("secret1");
        const AccountRecord account = f->importAccount("secret0");
        const QString key = StorageKeys::cosmosCredentials(account.chainId, account.accountId);
        const QString before = f->secure->entries.value(key);
        QVERIFY(TestWait::run(changeLocalPassword("secret1", "secret2", "secret2")));
        QCOMPARE(f->storedPassword(), "secret2");
        // The entry's sealed text is compared byte for byte with what it held before, proving the
        // change neither re-sealed nor removed it.
        QCOMPARE(f->secure->entries.value(key), before);
    }

    // ---- login

    void login_data() {
        // Each row pairs the entry with the expected toast key, or "", and the route after the
        // tap, or "" when nothing navigated.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("route");
        QTest::newRow("empty") << ""
                               << "login_password_hint"
                               << "";
        // A trailing space makes the entry wrong: the entry is compared without trimming.
        QTest::newRow("trailing space") << "secret1 "
                                        << "login_password_error"
                                        << "";
        QTest::newRow("right") << "secret1"
                               << ""
                               << "/dashboard";
    }
    void login() {
        QFETCH(QString, entry);
        QFETCH(QString, toast);
        QFETCH(QString, route);
        f->setPassword("secret1");
        TeamDevice own;
        own.pubkey = "02ab";
        StorageUtils::saveDeviceInfo(own);
        LoginController controller;
        // The controller prepares itself asynchronously; taps before `isSetUp` would not test the
        // comparison.
        QVERIFY(waitUntil([&] { return controller.isSetUp(); }));
        controller.tapLogin(entry);
        QCOMPARE(f->toaster->texts,
                 toast.isEmpty() ? QStringList() : QStringList({Translations::text(toast)}));
        QCOMPARE(Navigator::instance().currentRoute(), route);
    }

    // The unlock's comparison reads each unit of the entry once and as many units of the stored
    // password, wherever the two first differ: its work depends on the entry's length only.
    void unlockComparisonFollowsTheEntryLengthOnly_data() {
        // The rows vary where and whether the two texts first differ, with each side longer or
        // empty.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("same");
        QTest::newRow("equal") << "secret-pass-16ch"
                               << "secret-pass-16ch" << true;
        QTest::newRow("first unit differs") << "secret-pass-16ch"
                                            << "Xecret-pass-16ch" << false;
        QTest::newRow("last unit differs") << "secret-pass-16ch"
                                           << "secret-pass-16cX" << false;
        QTest::newRow("shorter entry") << "secret-pass-16ch"
                                       << "secret" << false;
        // Entry and stored differ in length both ways: a 6-unit entry reads the 16-unit stored
        // text 6 times, and a 16-unit entry reads the 6-unit stored text 16 times.
        QTest::newRow("longer entry") << "secret"
                                      << "secret-pass-16ch" << false;
        QTest::newRow("stored repeated") << "ab"
                                         << "abab" << false;
        QTest::newRow("trailing space") << "secret1"
                                        << "secret1 " << false;
        QTest::newRow("nothing stored") << ""
                                        << "secret1" << false;
        QTest::newRow("empty entry") << "secret1"
                                     << "" << false;
        // The key character lies outside the BMP, so it is a surrogate pair: the entry holds 4
        // UTF-16 units, and both sides are read 4 times.
        QTest::newRow("outside the BMP") << "密码\U0001F511"
                                         << "密码\U0001F511" << true;
    }
    void unlockComparisonFollowsTheEntryLengthOnly() {
        QFETCH(QString, stored);
        QFETCH(QString, entry);
        QFETCH(bool, same);
        // Counts each indexed read; `sameText` takes this instead of a QString, so the test sees
        // exactly how many units the comparison touched.
        struct Counting {
            QString text;
            mutable qsizetype reads = 0;
            qsizetype size() const { return text.size(); }
            char16_t operator[](qsizetype i) const {
                ++reads;
                return text.at(i).unicode();
            }
        };
        const Counting e{entry};
        const Counting s{stored};
        QCOMPARE(PasswordRule::sameText(e, s), same);
        // The entry is read once per unit whether the texts match or not, so the entry's length
        // alone sets the work.
        QCOMPARE(e.reads, entry.size());
        // An empty stored text is never read; otherwise it is read as many times as the entry has
        // units, even where it is shorter.
        QCOMPARE(s.reads, stored.isEmpty() ? 0 : entry.size());
        // The QString form must give the same answer as the counted form for every row.
        QCOMPARE(PasswordRule::matches(entry, stored), same);
    }

    // ---- passcode

    void passcodeSetUpMismatchThenMatch() {
        PasscodePromptSession session;
        PasscodePromptController page;
        page.setSetUp(true);
        // Set-up mode is chosen before the session is attached, so the page starts in set-up with
        // its set-up message and title.
        page.setSession(&session);
        QCOMPARE(page.message(), "Provide passcode that we will use to secure your account data");
        QCOMPARE(page.title(), "Enter your passcode to sign");
        QSignalSpy snack(&page, &PasscodePromptController::showSnackBar);
        // Types each character as its digit value, as the keypad would.
        auto type = [&](const QString& digits) {
            for (QChar c : digits)
                page.typeDigit(c.digitValue());
        };
        type("123456");
        // The first entry of six digits is kept and the page asks for a confirmation; the wait is
        // needed because the move happens asynchronously.
        QVERIFY(waitUntil([&] { return page.entries().size() == 1; }));
        QCOMPARE(page.title(), "Confirm your passcode");
        QCOMPARE(page.entry(), "");
        type("654321");
        QVERIFY(waitUntil([&] { return snack.size() == 1; }));
        QCOMPARE(snack.first().first().toString(), "Passcodes didn't match, please try again");
        // A mismatch drops the first entry as well, so the user starts over rather than confirming
        // again.
        QVERIFY(page.entries().isEmpty()); // back to the first entry, under the first title
        QCOMPARE(page.title(), "Enter your passcode to sign");
        QVERIFY(!session.isDone());
        type("1357");
        // Leaves "135" before the last three digits are typed.
        page.backspace();
        type("791"); // 135791
        type("135791");
        QVERIFY(waitUntil([&] { return session.isDone(); }));
        QCOMPARE(session.result(), std::optional<QString>("135791"));
        // The store is written after the session is already done, so the test waits for the entry
        // rather than reading it once.
        QVERIFY(waitUntil([&] { return f->secure->entries.value("cosmos_pw_mainPass") == "135791"; }));
        QVERIFY(TestWait::run(AppUtils::settingsStore->hasPasswordSet()));
    }

    void passcodeVerifyWrongEntry() {
        // Stored in advance, so the page opens in verify mode with no set-up message.
        f->secure->entries.insert("cosmos_pw_mainPass", "246810");
        PasscodePromptSession session;
        PasscodePromptController page;
        page.setSession(&session);
        QVERIFY(page.message().isEmpty());
        QSignalSpy snack(&page, &PasscodePromptController::showSnackBar);
        for (int d : {0, 0, 0, 0, 0, 0})
            page.typeDigit(d);
        QVERIFY(waitUntil([&] { return snack.size() == 1; }));
        // Each completed entry counts as an attempt: one wrong entry gives 1, and the right one
        // after it gives 2.
        QCOMPARE(page.attempts(), 1);
        QCOMPARE(page.entry(), ""); // a fresh, empty entry
        // A wrong entry keeps the session open for another try.
        QVERIFY(!session.isDone());
        for (int d : {2, 4, 6, 8, 1, 0})
            page.typeDigit(d);
        QVERIFY(waitUntil([&] { return session.isDone(); }));
        QCOMPARE(page.attempts(), 2);
        QCOMPARE(session.result(), std::optional<QString>("246810"));
    }

    void passcodeCancelAnswersNothing() {
        PasscodePromptSession session;
        {
            PasscodePromptController page;
            page.setSession(&session);
            page.cancel();
        }
        // Cancel finishes the session with no value, which callers can tell apart from an empty
        // passcode.
        QVERIFY(session.isDone());
        QVERIFY(!session.result().has_value());
        // A page that goes away unanswered (back) answers nothing too.
        PasscodePromptSession second;
        {
            PasscodePromptController page;
            page.setSession(&second);
        }
        QVERIFY(second.isDone() && !second.result().has_value());
    }

    // Biometric unlock runs only when local authentication is available and switched on; with no
    // passcode stored it closes the page with "".
    void passcodeBiometrics_data() {
        // Each row gives the number of biometric methods, the settings switch, the prompt's
        // answer, any stored passcode, whether the page closes, and the passcode it answers.
        QTest::addColumn<int>("methods");
        QTest::addColumn<bool>("switchedOn");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("result");
        // With no method or with the switch off, the page stays open for typing, and the prompt is
        // not run.
        QTest::newRow("no biometrics") << 0 << true << true << "111111" << false << "";
        QTest::newRow("switched off") << 1 << false << true << "111111" << false << "";
        QTest::newRow("passes") << 1 << true << true << "111111" << true << "111111";
        // A refused prompt still closes the page, with "", as does a passing prompt with no
        // passcode stored.
        QTest::newRow("refused") << 1 << true << false << "111111" << true << "";
        QTest::newRow("nothing stored") << 1 << true << true << "" << true << "";
    }
    void passcodeBiometrics() {
        QFETCH(int, methods);
        QFETCH(bool, switchedOn);
        QFETCH(bool, passes);
        QFETCH(QString, stored);
        f->biometrics->count = methods;
        f->biometrics->passes = passes;
        if (!stored.isEmpty())
            f->secure->entries.insert("cosmos_pw_mainPass", stored);
        AppUtils::settingsStore->setBiometricsEnabled(switchedOn);
        PasscodePromptSession session;
        PasscodePromptController page;
        page.setSession(&session);
        TestWait::run(page.biometricsCheck());
        QTEST(session.isDone(), "closes");
        // An absent result reads as "", so the rows compare every outcome as a string.
        QTEST(session.result().value_or(QString()), "result");
    }

    void promptPasswordChoosesTheMode() {
        // The first round has nothing stored and opens set-up; the second stores a passcode first
        // and opens verify.
        for (bool stored : {false, true}) {
            if (stored)
                f->secure->entries.insert("cosmos_pw_mainPass", "123456");
            // The task is kept alive across the waits below; the page appears only once it runs.
            auto task = PasscodePromptController::promptPassword();
            QVERIFY(waitUntil([&] { return !pages->shown.isEmpty(); }));
            // Taken off the record so the next round waits for a page of its own rather than
            // seeing this one.
            const ShownPage shown = pages->shown.takeLast();
            QCOMPARE(shown.page, pageUrl("PasswordPromptPage"));
            QCOMPARE(shown.props.value("setUp").toBool(), !stored);
            auto* session =
                qobject_cast<PasscodePromptSession*>(shown.props.value("session").value<QObject*>());
            QVERIFY(session);
            // Finishing the session from outside stands for the user's entry, and it resolves the
            // awaited task.
            session->finish(QStringLiteral("123456"));
            QCOMPARE(TestWait::run(std::move(task)), std::optional<QString>("123456"));
        }
    }

    // The passcode store answers the settings and the local-authentication questions.
    void passcodeStoreRoutesTheQuestions() {
        QVERIFY(!TestWait::run(AppUtils::settingsStore->hasPasswordSet()));
        f->secure->entries.insert("cosmos_pw_mainPass", "123456");
        QVERIFY(TestWait::run(AppUtils::settingsStore->hasPasswordSet()));
        f->secure->failing = true;
        // A failing secure store reads as no passcode set, rather than as an error.
        QVERIFY(!TestWait::run(AppUtils::settingsStore->hasPasswordSet()));
        f->secure->failing = false;
        QVERIFY(!TestWait::run(AppUtils::isLocalAuthEnable()));
        f->biometrics->count = 1;
        QVERIFY(TestWait::run(AppUtils::isLocalAuthEnable()));
        // On macOS the scripted biometrics still count; only the store with `NoBiometrics` below
        // turns local authentication off.
        Os::setCurrent(OsKind::MacOS);
        QVERIFY(TestWait::run(AppUtils::isLocalAuthEnable()));
        // The production store of these systems has no biometrics.
        PasscodeStore::install(std::make_shared<PasscodeStore>(std::make_shared<NoBiometrics>()));
        QVERIFY(!TestWait::run(AppUtils::isLocalAuthEnable()));
        Os::setCurrent(OsKind::Android);
        // With `NoBiometrics` installed, Android answers no as well: the answer depends on the
        // installed store, not on the OS.
        QVERIFY(!TestWait::run(AppUtils::isLocalAuthEnable()));
    }

    // ---- account page and mnemonic viewer

    void accountPage_data() {
        QTest::addColumn<bool>("sub");
        QTest::newRow("main") << false;
        QTest::newRow("sub") << true;
    }
    void accountPage() {
        QFETCH(bool, sub);
        // Switches the app type for the row; the device role the page reports follows it.
        AppConfig::appType = sub ? AppType::sub : AppType::main;
        f->setPassword("secret1");
        const AccountRecord account = f->importAccount("secret1");
        QVERIFY(Navigator::instance().toNamed("/user_account"));
        auto* controller = ControllerRegistry::instance().find<UserAccountController>();
        QVERIFY(controller);
        QCOMPARE(controller->isMainDevice(), !sub);
        QCOMPARE(account.publicAddress.size(), 42);
        // A 42-character address is cut to its first 6 and last 4 characters with "..." between
        // them, 13 characters in all.
        QCOMPARE(controller->shortAddress(),
                 account.publicAddress.left(6) + "..." + account.publicAddress.right(4));
        controller->copyAddress();
        QCOMPARE(QGuiApplication::clipboard()->text(), account.publicAddress);
        QCOMPARE(f->toaster->texts, QStringList({"Copied to clipboard!"}));
        TestWait::run(controller->openBackupFlow());
        QCOMPARE(Navigator::instance().currentRoute(), "/backup");
        // The backup route gets the stored local password as an argument, so the viewer can open
        // the credentials.
        QCOMPARE(Navigator::instance().arguments().value("password").toString(), "secret1");
        // Back to main, so the app type of the "sub" row does not carry over within this test.
        AppConfig::appType = AppType::main;
    }

    void mnemonicViewer_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("reads");
        // Only the local password the account was sealed under opens the words; another password
        // leaves the mnemonic empty.
        QTest::newRow("local password") << "secret1" << true;
        QTest::newRow("other password") << "other-pw" << false;
    }
    void mnemonicViewer() {
        QFETCH(QString, password);
        QFETCH(bool, reads);
        f->importAccount("secret1");
        // Two visits, to check that the veil comes back each time the page is opened again.
        for (int visit = 0; visit < 2; ++visit) {
            QVERIFY(Navigator::instance().toNamed("/backup", {{"password", password}}));
            auto* controller = ControllerRegistry::instance().find<BackupController>();
            QVERIFY(controller);
            QVERIFY(!controller->shown()); // the veil again on every visit
            TestWait::run(controller->loadKey());
            QCOMPARE(controller->mnemonic(), reads ? QString(kMnemonic) : QString());
            controller->show();
            QVERIFY(controller->shown());
            // Copies whatever is loaded, so with the wrong password the clipboard gets "".
            controller->copyMnemonic();
            QCOMPARE(QGuiApplication::clipboard()->text(), controller->mnemonic());
            // Either a page was popped, or the viewer was the only page.
            QVERIFY(Navigator::instance().back() || Navigator::instance().depth() == 1);
            Navigator::instance().reset();
            // Deletes the first visit's page objects now, so the second visit's lookup can only
            // find its own controller.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The sheet's two messages keep their Chinese words in Chinese and are English in English.
    void confirmSheetChecksTheLocalPassword_data() {
        // Each row gives the language, the entry, and the exact toast text, or "" when the
        // password is accepted.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("toast");
        QTest::newRow("empty, Chinese") << "zh"
                                        << ""
                                        << "请输入密码";
        QTest::newRow("wrong, Chinese") << "zh"
                                        << "secret"
                                        << "密码错误！";
        QTest::newRow("empty, English") << "en"
                                        << ""
                                        << "Enter your password";
        QTest::newRow("wrong, English") << "en"
                                        << "secret"
                                        << "Wrong password!";
        QTest::newRow("right") << "en"
                               << "secret1"
                               << "";
    }
    void confirmSheetChecksTheLocalPassword() {
        QFETCH(QString, language);
        QFETCH(QString, entry);
        QFETCH(QString, toast);
        Translations::instance().updateLocale(language, language == "zh" ? "CN" : "US");
        f->setPassword("secret1");
        ConfirmPwdController sheet;
        QSignalSpy confirmed(&sheet, &ConfirmPwdController::confirmed);
        // The flow answers true only for the right password, which is also the only case that
        // emits `confirmed`, once.
        QCOMPARE(TestWait::run(sheet.confirmFlow(entry)), toast.isEmpty());
        QCOMPARE(confirmed.size(), toast.isEmpty() ? 1 : 0);
        QCOMPARE(f->toaster->texts, toast.isEmpty() ? QStringList() : QStringList({toast}));
    }

    // ---- logout

    void logoutReturnsToTheFirstScreen_data() {
        // Each row gives the OS, the kind of navigation and the page that logout must show.
        QTest::addColumn<OsKind>("os");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("page");
        // Mobile systems return to the onboarding page, and desktop ones to the PC login view;
        // every row replaces the whole stack.
        QTest::newRow("android") << OsKind::Android << "replaceAll" << pageUrl("OnboardingPage");
        QTest::newRow("ios") << OsKind::IOS << "replaceAll" << pageUrl("OnboardingPage");
        QTest::newRow("windows") << OsKind::Windows << "replaceAll"
                                 << QString("qrc:/Plovera/Screens/pc_login/PcLoginView.qml");
        QTest::newRow("linux") << OsKind::Linux << "replaceAll"
                               << QString("qrc:/Plovera/Screens/pc_login/PcLoginView.qml");
    }
    void logoutReturnsToTheFirstScreen() {
        QFETCH(OsKind, os);
        Os::setCurrent(os);
        f->importAccount("secret1");
        QVERIFY(Navigator::instance().toNamed("/user_account"));
        LogoutAction action;
        action.start();
        // Logout finishes asynchronously; the test waits for the replace-all rather than for the
        // action to return.
        QVERIFY(waitUntil([&] { return pages->last().kind == "replaceAll"; }));
        QTEST(pages->last().page, "page");
        QCOMPARE(Navigator::instance().depth(), 1);
        // Desktop lands on a named route, while the mobile onboarding page is shown without one,
        // so the route reads "".
        QCOMPARE(Navigator::instance().currentRoute(), Os::isDesktop() ? "/pc_login" : "");
        if (!Os::isDesktop())
            QCOMPARE(pages->last().props.value("fromLogout").toBool(), true);
        // Logout empties the secure store and the accounts list completely, not just the selected
        // account.
        QVERIFY(f->secure->entries.isEmpty());
        QVERIFY(f->accounts->accounts().isEmpty());
    }

    // ---- the mnemonic confirmation's rules

    void confirmModelRules() {
        // A reversing source makes the shuffle predictable.
        MnemonicConfirmModel::setRandomSource([](int bound) { return bound - 1; });
        MnemonicConfirmModel model;
        QSignalSpy edited(&model, &MnemonicConfirmModel::selectionEdited);
        // The word list holds "echo" twice, so there are two chips with the same text.
        model.setWords({"echo", "apple", "river", "echo"});
        const QStringList shuffled = model.shuffledWords();
        QCOMPARE(shuffled.size(), 4);
        QStringList sorted = shuffled;
        sorted.sort();
        QCOMPARE(sorted, QStringList({"apple", "echo", "echo", "river"}));
        const int firstEcho = int(shuffled.indexOf("echo"));
        const int secondEcho = int(shuffled.lastIndexOf("echo"));
        // Picking one "echo" uses up exactly the first of its two chips.
        QVERIFY(model.pick(secondEcho));
        QCOMPARE(model.usedUp().at(firstEcho), true);
        QCOMPARE(model.usedUp().at(secondEcho), false);
        QVERIFY(model.pick(secondEcho));
        // Neither "echo" chip is left, so a third pick of that word is refused.
        QVERIFY(!model.pick(secondEcho)); // both used up now
        QVERIFY(model.pick(int(shuffled.indexOf("river"))));
        // With three of four words picked, no order error shows, though the second pick already
        // differs from the second word.
        QVERIFY(!model.showInvalidOrderError());
        QVERIFY(model.pick(int(shuffled.indexOf("apple"))));
        QCOMPARE(model.selection(), QStringList({"echo", "echo", "river", "apple"}));
        // Only once all four words are picked in the wrong order does the error show.
        QVERIFY(model.showInvalidOrderError());
        // Removing the second entry keeps the others in order and frees one "echo" chip.
        QVERIFY(model.removeAt(1));
        QCOMPARE(model.selection(), QStringList({"echo", "river", "apple"}));
        QVERIFY(!model.showInvalidOrderError());
        // Two chips are freed by removing an "echo"? No: one is freed, so three of the four chips
        // stay used.
        QCOMPARE(model.usedUp().count(true), 3);
        // Four successful picks plus one removal give 5 edits; the refused pick emits nothing.
        QCOMPARE(edited.size(), 5);
        QCOMPARE(edited.last().first().toStringList(), model.selection());
        // Setting the words again never reshuffles.
        model.setWords({"echo", "apple", "river", "echo", "x"});
        // The new list has five words, yet the shuffled chips stay the old four.
        QCOMPARE(model.shuffledWords(), shuffled);
        // The right order judges as no error.
        MnemonicConfirmModel right;
        right.setWords({"a", "b"});
        QVERIFY(right.pick(int(right.shuffledWords().indexOf("a"))));
        QVERIFY(right.pick(int(right.shuffledWords().indexOf("b"))));
        // Picking both words in their own order, whatever order their chips were shuffled into,
        // shows no error.
        QVERIFY(!right.showInvalidOrderError());
    }
};

PLOVERA_TEST_GUI_MAIN(TestAccountControllers)
#include "test_account_controllers.moc"
