// The real account pages in a real window under Xvfb, driven with mouse and key events: the
// new-account road to the home route, the import page's validation, the passcode page by keypad and
// keyboard, the account page's logout sheet, the mnemonic viewer behind the password sheet, the
// password change, and the widget mends (hint wrapping, cursor colour, rounded clip, card on sheet).
#include "account_fixture.h"
#include "item_wait.h"
#include "qml_fixture.h"
#include "test_env.h"

#include "app/base/platform/os_kind.h"
#include "app/core/languages/translations.h"
#include "app/core/theme/app_theme.h"
#include "app/modules/account/account_road.h"
#include "app/modules/account/password_pages.h"
#include "app/modules/screen_support.h"
#include "app/ui/overlay_presenter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlProperty>

namespace {

// The topmost (last created) item of that name.
QQuickItem* topmost(QmlFixture& f, const QString& name) {
    const auto all = f.findAll(name);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if ((*it)->isVisible())
            return *it;
    return nullptr;
}

// Types an ASCII text key by key into the focused item of `window`.
void typeText(QWindow* window, const QString& text) {
    for (QChar c : text)
        QTest::keyClick(window, char(c.toLatin1()));
}

void typeInto(QmlFixture& f, QQuickItem* field, const QString& text) {
    // The first press on a page that has just come in may still go to the page transition.
    for (int i = 0; i < 5 && !field->hasActiveFocus(); ++i) {
        f.click(field);
        QTest::qWait(100);
    }
    QVERIFY(field->hasActiveFocus());
    typeText(f.window.get(), text);
}

// The passcode page opened through `promptPassword`, with its answer once it has one.
struct Prompt {
    bool done = false;
    std::optional<QString> value;
};
std::shared_ptr<Prompt> startPrompt() {
    auto prompt = std::make_shared<Prompt>();
    [](std::shared_ptr<Prompt> p) -> QCoro::Task<void> {
        const std::optional<QString> value = co_await PasscodePromptController::promptPassword();
        p->value = value;
        p->done = true;
    }(prompt);
    return prompt;
}

} // namespace

class TestAccountPages : public QObject {
    Q_OBJECT
    std::unique_ptr<AccountFixture> a;
    std::unique_ptr<QmlFixture> f;

    QQuickItem* page(const QString& name) {
        QQuickItem* item = nullptr;
        [&] { QTRY_VERIFY_WITH_TIMEOUT((item = topmost(*f, name)) && item->isVisible(), 5000); }();
        QTest::qWait(350); // the page transition settles
        return item;
    }
    QQuickItem* in(QQuickItem* root, const QString& name) { return f->find(name, root); }

private slots:
    void init() {
        Os::setCurrent(OsKind::Android);
        Translations::instance().updateLocale("en", "US");
        AppTheme::instance().setDark(false);
        a = std::make_unique<AccountFixture>();
        OverlayPresenter::install();
        f = std::make_unique<QmlFixture>();
        QVERIFY(f->load("Shell { anchors.fill: parent }", 375, 812));
        f->window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(f->window.get()));
    }
    void cleanup() {
        f.reset();
        a.reset();
        OverlayPresenter::instance().reset();
    }

    void newAccountRoadToTheHomeRoute() {
        auto steps = std::make_shared<FakeSteps>();
        NetworkPreparationSteps::setCurrent(steps);
        Screens::offAll("account/OnboardingPage");
        QQuickItem* welcome = page("onboardingPage");
        f->click(in(welcome, "createAccountButton"));

        QQuickItem* create = page("createAccountPage");
        typeInto(*f, in(create, "passwordEntry"), "secret1");
        typeInto(*f, in(create, "confirmationEntry"), "secret2");
        f->click(in(create, "continueButton"));
        QTRY_VERIFY(!OverlayPresenter::instance().toasts().isEmpty());
        QCOMPARE(OverlayPresenter::instance().toasts().last().toMap().value("text").toString(),
                 "The passwords entered twice are inconsistent");
        QTest::keyClick(f->window.get(), Qt::Key_Backspace);
        typeText(f->window.get(), "1");
        f->click(in(create, "continueButton"));

        QQuickItem* backUp = page("backUpAccountPage");
        QCOMPARE(a->storedPassword(), "secret1");
        QVERIFY(!in(backUp, "backupWordsGrid")->isVisible());
        f->click(in(backUp, "revealArea"));
        QTRY_VERIFY(in(backUp, "backupWordsGrid")->isVisible());
        QCOMPARE(f->findAll("chipIndex", in(backUp, "backupWordsGrid")).size(), 12);
        const QString mnemonic = backUp->property("mnemonic").toString();
        f->click(in(backUp, "continueButton"));

        QQuickItem* repeat = page("repeatMnemonicPage");
        QQuickItem* create2 = in(repeat, "createButton");
        QVERIFY(!create2->property("active").toBool());
        for (const QString& word : mnemonicWords(mnemonic)) {
            QQuickItem* chip = nullptr;
            std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
                if (!chip && i->objectName().startsWith("available:") && i->property("word") == word &&
                    !i->property("isUsed").toBool())
                    chip = i;
                for (QQuickItem* c : i->childItems())
                    walk(c);
            };
            walk(repeat);
            QVERIFY2(chip, qPrintable(word));
            // The selection box grows with each word and the chips below move down: click once the
            // chip stands still, and again if a busy machine let the press and release land apart.
            for (int attempt = 0; attempt < 3; ++attempt) {
                waitStill(chip);
                f->click(chip);
                if (QTest::qWaitFor([&] { return chip->property("isUsed").toBool(); }, 500))
                    break;
            }
            QVERIFY2(chip->property("isUsed").toBool(), qPrintable(word));
        }
        QTRY_VERIFY(create2->property("active").toBool());
        f->click(create2);

        QQuickItem* success = page("createSuccessPage");
        QTRY_VERIFY(in(success, "successAddress")->property("text").toString().startsWith("tev1"));
        f->click(in(success, "continueButton"));

        QQuickItem* prepare = page("createBlockchainPage");
        QTRY_COMPARE(in(prepare, "resultText")->property("text").toString(), "Successful！");
        QCOMPARE(steps->calls.size(), 4);
        f->click(in(prepare, "prepareButton"));
        QTRY_COMPARE(Navigator::instance().currentRoute(), "/dashboard");
        QCOMPARE(Navigator::instance().depth(), 1);
        QTRY_VERIFY(topmost(*f, "desktopTabPage"));
    }

    void preparationFailureOffersTryAgain() {
        a->setPassword("secret1");
        auto steps = std::make_shared<FakeSteps>();
        steps->failAt = "registerUserDevice";
        steps->failText = "register device failed";
        NetworkPreparationSteps::setCurrent(steps);
        Screens::push("account/CreateBlockchainPage", {{"mnemonic", QString(kMnemonic)}});
        QQuickItem* prepare = page("createBlockchainPage");
        QTRY_COMPARE(in(prepare, "resultText")->property("text").toString(), "Failed！");
        QQuickItem* button = in(prepare, "prepareButton");
        QCOMPARE(in(button, "buttonText")->property("text").toString(), "Try again");
        auto faces = f->findAll("stepFace", prepare);
        QCOMPARE(faces.size(), 2);
        QVERIFY(faces[0]->isVisible() && faces[1]->isVisible());
        steps->failAt.clear();
        steps->calls.clear();
        f->click(button);
        QTRY_COMPARE(in(prepare, "resultText")->property("text").toString(), "Successful！");
        QCOMPARE(steps->calls, QStringList({"getDeviceTag", "registerUserDevice:linux-ab12"}));
    }

    void importPageValidatesAsTyped() {
        Screens::push("account/ImportAccountPage");
        QQuickItem* importPage = page("importAccountPage");
        QQuickItem* warning = in(importPage, "mnemonicWarning");
        QQuickItem* button = in(importPage, "continueButton");
        QVERIFY(!warning->isVisible());
        typeInto(*f, in(importPage, "textArea"), "abandon,");
        QTRY_VERIFY(warning->isVisible());
        QCOMPARE(in(warning, "warningText")->property("text").toString(), "Invalid character");
        QVERIFY(!button->property("active").toBool());
        QTest::keyClick(f->window.get(), Qt::Key_Backspace);
        QTRY_COMPARE(in(warning, "warningText")->property("text").toString(),
                     "Mnemonic must have at exactly 12 or 24 words");
        typeText(f->window.get(), QString(kMnemonic).mid(7));
        QTRY_VERIFY(!warning->isVisible());
        QVERIFY(button->property("active").toBool());
        f->click(button);
        QQuickItem* setPwd = page("setPwdPage");
        QCOMPARE(setPwd->property("mnemonic").toString(), kMnemonic);
    }

    void passcodeSetUpByKeypad() {
        auto prompt = startPrompt();
        QQuickItem* passcode = page("passwordPromptPage");
        QCOMPARE(in(passcode, "passcodeMessage")->property("text").toString(),
                 "Provide passcode that we will use to secure your account data");
        auto tapDigits = [&](const QString& digits) {
            for (QChar c : digits) {
                f->click(in(passcode, "key:" + QString(c)));
                QTest::qWait(10);
            }
        };
        tapDigits("123456");
        QTRY_COMPARE(in(passcode, "passcodeTitle")->property("text").toString(), "Confirm your passcode");
        tapDigits("123450");
        QQuickItem* snack = in(passcode, "snackBar");
        QTRY_VERIFY(snack->isVisible());
        QCOMPARE(in(snack, "snackText")->property("text").toString(),
                 "Passcodes didn't match, please try again");
        QCOMPARE(in(passcode, "passcodeTitle")->property("text").toString(), "输入密码以签名授权");
        tapDigits("24680");
        f->click(in(passcode, "key:back"));
        tapDigits("13");
        tapDigits("246813");
        QTRY_VERIFY(prompt->done);
        QCOMPARE(prompt->value, std::optional<QString>("246813"));
        QTRY_COMPARE(a->secure->entries.value("cosmos_pw_mainPass"), "246813");
    }

    void passcodeVerifyByKeyboard() {
        a->secure->entries.insert("cosmos_pw_mainPass", "975310");
        auto prompt = startPrompt();
        QQuickItem* passcode = page("passwordPromptPage");
        QVERIFY(!in(passcode, "passcodeMessage")->isVisible());
        QTRY_VERIFY(passcode->hasActiveFocus());
        typeText(f->window.get(), "000000");
        QTRY_VERIFY(in(passcode, "snackBar")->isVisible());
        typeText(f->window.get(), "975310");
        QTRY_VERIFY(prompt->done);
        QCOMPARE(prompt->value, std::optional<QString>("975310"));
        // "Cancel" answers nothing.
        auto again = startPrompt();
        QQuickItem* second = page("passwordPromptPage");
        f->click(in(second, "key:cancel"));
        QTRY_VERIFY(again->done);
        QVERIFY(!again->value.has_value());
    }

    void accountPageLogoutSheet() {
        a->setPassword("secret1");
        const AccountRecord account = a->importAccount("secret1");
        QVERIFY(Navigator::instance().toNamed("/user_account"));
        QQuickItem* view = page("userAccountView");
        QCOMPARE(in(view, "accountAddress")->property("text").toString(),
                 account.publicAddress.left(6) + "..." + account.publicAddress.right(4));
        f->click(in(view, "accountAddressArea"));
        QCOMPARE(QGuiApplication::clipboard()->text(), account.publicAddress);
        f->click(in(view, "logoutButton"));
        QQuickItem* cancel = nullptr;
        QTRY_VERIFY((cancel = topmost(*f, "logoutCancel")));
        QTest::qWait(300);
        QQuickItem* info = topmost(*f, "logoutInfo");
        QCOMPARE(info->property("color").value<QColor>(), AppTheme::instance().scaffoldBackground());
        f->click(cancel);
        QTRY_VERIFY(!topmost(*f, "logoutCancel"));
        QCOMPARE(Navigator::instance().currentRoute(), "/user_account");
        f->click(in(view, "logoutButton"));
        QQuickItem* confirm = nullptr;
        QTRY_VERIFY((confirm = topmost(*f, "logoutConfirm")));
        QTest::qWait(300);
        f->click(confirm);
        QQuickItem* welcome = page("onboardingPage");
        QVERIFY(welcome->property("fromLogout").toBool());
        QCOMPARE(Navigator::instance().depth(), 1);
        QVERIFY(a->secure->entries.isEmpty());
    }

    void mnemonicViewerBehindThePasswordSheet() {
        a->setPassword("secret1");
        a->importAccount("secret1");
        QVERIFY(Navigator::instance().toNamed("/backup", {{"password", "secret1"}}));
        QQuickItem* view = page("backupView");
        QTRY_COMPARE(f->findAll("chipIndex", view).size(), 12);
        QVERIFY(in(view, "mnemonicVeil")->isVisible());
        QVERIFY(!in(view, "copyMnemonicLink")->isVisible());
        f->click(in(view, "showMnemonicButton"));
        QQuickItem* field = nullptr;
        QTRY_VERIFY((field = topmost(*f, "confirmPwdField")));
        QTest::qWait(300);
        typeInto(*f, field, "wrong1");
        f->click(topmost(*f, "confirmPwdButton"));
        QTRY_VERIFY(!OverlayPresenter::instance().toasts().isEmpty());
        QCOMPARE(OverlayPresenter::instance().toasts().last().toMap().value("text").toString(), "密码错误！");
        QVERIFY(in(view, "mnemonicVeil")->isVisible());
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(f->window.get(), Qt::Key_Backspace);
        typeText(f->window.get(), "secret1");
        f->click(topmost(*f, "confirmPwdButton"));
        QTRY_VERIFY(!in(view, "mnemonicVeil")->isVisible());
        QTRY_VERIFY(!topmost(*f, "confirmPwdField"));
        f->click(in(view, "copyMnemonicArea"));
        QCOMPARE(QGuiApplication::clipboard()->text(), kMnemonic);
        f->click(in(view, "showMnemonicButton")); // hides at once, no password
        QTRY_VERIFY(in(view, "mnemonicVeil")->isVisible());
    }

    // A keychain that refuses (a cancelled keyring prompt, a locked keyring) is told in a sentence
    // the user can act on, and the page stays for the next try, which works once it answers.
    void aRefusingKeychainIsTold() {
        Screens::offAll("account/OnboardingPage");
        f->click(in(page("onboardingPage"), "createAccountButton"));
        QQuickItem* create = page("createAccountPage");
        typeInto(*f, in(create, "passwordEntry"), "secret1");
        typeInto(*f, in(create, "confirmationEntry"), "secret1");
        a->secure->failing = true;
        f->click(in(create, "continueButton"));
        QTRY_VERIFY(!OverlayPresenter::instance().toasts().isEmpty());
        QCOMPARE(OverlayPresenter::instance().toasts().last().toMap().value("text").toString(),
                 "Plovera cannot reach the system keyring, which keeps this device's keys. Unlock or allow the "
                 "keyring, then try again.");
        QCOMPARE(topmost(*f, "createAccountPage"), create);

        a->secure->failing = false;
        f->click(in(create, "continueButton"));
        page("backUpAccountPage");
        QCOMPARE(a->storedPassword(), "secret1");
    }

    void passwordChangePage() {
        a->setPassword("secret1");
        QVERIFY(Navigator::instance().toNamed("/user_account"));
        QQuickItem* account = page("userAccountView");
        f->click(in(account, "passwordRow"));
        QQuickItem* view = page("localPwdView");
        typeInto(*f, in(view, "oldPasswordEntry"), "secret1");
        typeInto(*f, in(view, "newPasswordEntry"), "  next-pw  ");
        typeInto(*f, in(view, "confirmPasswordEntry"), "  next-pw  ");
        f->click(in(view, "resetButton"));
        QTRY_COMPARE(Navigator::instance().currentRoute(), "/user_account");
        QCOMPARE(a->storedPassword(), "  next-pw  ");
    }

    // ---- the widget mends

    void textFieldHintWrapsAndCursorIsAccent() {
        QmlFixture w;
        w.load("CustomTextField { width: 300; hintText: 'Enter mnemonics, for example: apple, river, ocean, "
               "garden, "
               "silver, window, orange, planet, coffee, forest, yellow' }");
        w.window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
        QQuickItem* hint = w.find("hintText");
        QVERIFY(hint->property("lineCount").toInt() > 1);
        QVERIFY(hint->property("lineCount").toInt() <= 4);
        QVERIFY(!hint->property("truncated").toBool());
        w.click(w.find("textArea"));
        QQuickItem* cursor = nullptr;
        QTRY_VERIFY((cursor = w.find("textCursor")) && cursor->isVisible());
        QCOMPARE(cursor->property("color").value<QColor>(), QColor(0x6F, 0x7D, 0xFF));
    }

    void topClipRectRoundsItsChildren() {
        QmlFixture w;
        w.load("TopClipRect { x: 20; y: 20; width: 200; height: 120; radius: 12\n"
               " Rectangle { anchors.fill: parent; color: 'red' } }",
               240, 160);
        QTest::qWait(200);
        const QImage image = w.window->grabWindow();
        const qreal dpr = image.devicePixelRatio();
        auto at = [&](int x, int y) { return image.pixelColor(int(x * dpr), int(y * dpr)); };
        // The content is red (green 0); the window behind it is light (green above 200).
        QCOMPARE(at(120, 80), QColor(Qt::red));
        QVERIFY(at(20, 20).green() > 200); // the corner is cut away
        QVERIFY(at(219, 139).green() > 200);
        QCOMPARE(at(20, 80).green(), 0); // the straight edge is not
        // Along the corner's diagonal the edge passes through blended (anti-aliased) pixels.
        bool blended = false;
        for (int d = 0; d < 12; ++d) {
            const int g = at(20 + d, 20 + d).green();
            blended = blended || (g > 10 && g < 200);
        }
        QVERIFY(blended);
    }
};

PLOVERA_TEST_GUI_MAIN(TestAccountPages)
#include "test_account_pages.moc"
