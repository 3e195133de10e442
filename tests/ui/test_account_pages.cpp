// The real account pages in a real window under Xvfb, driven with mouse and key events: the
// new-account road to the home route, the import page's validation, the passcode page by keypad and
// keyboard, the account page's logout sheet, the mnemonic viewer behind the password sheet, the
// password change, and the widget mends (hint wrapping, cursor colour, rounded clip, card on sheet).
#include "account_fixture.h"
#include "qml_fixture.h"
#include "test_env.h"

#include "app/base/platform/os_kind.h"
#include "app/core/languages/translations.h"
#include "app/core/theme/app_theme.h"
#include "app/modules/account/account_road.h"
#include "app/modules/account/password_pages.h"
#include "app/modules/screen_support.h"
#include "app/ui/overlay_presenter.h"

#include "app/base/platform/secure_store.h"
#include "app/base/utils/file_logger.h"
#include "app/core/keys/bip39.h"
#include "app/core/keys/key_error.h"
#include "app/core/keys/signatures.h"
#include "app/data/net/http_error.h"

#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QQmlProperty>
#include <QTemporaryDir>

#include <utility>

namespace {

// The passcode page opened through `promptPassword`, with its answer once it has one.
struct Prompt {
    bool done = false;
    std::optional<QString> value;
};
// The coroutine is a capture-less lambda that is called at once and takes the pointer as a
// by-value parameter. The coroutine frame therefore keeps its own reference to the Prompt while it
// waits on the passcode page, even after the temporary lambda and this function's local are gone.
// The returned Task is dropped, and callers poll `done` instead of awaiting it.
std::shared_ptr<Prompt> startPrompt() {
    auto prompt = std::make_shared<Prompt>();
    [](std::shared_ptr<Prompt> p) -> QCoro::Task<void> {
        const std::optional<QString> value = co_await PasscodePromptController::promptPassword();
        p->value = value;
        p->done = true;
    }(prompt);
    return prompt;
}

// The window's picture once two grabs in a row are the same (animations and the blur settled).
void settledGrab(QmlFixture& f, QImage* out) {
    // `last` starts as one grab taken before polling begins, so even a window that is already
    // still needs at least one more grab before the loop can stop.
    QImage last = f.window->grabWindow();
    // The comma expression stores a fresh grab in `*out`, then `std::exchange` moves it into
    // `last` and yields the previous grab to compare with it. The check passes only when two
    // consecutive grabs are equal, and it is retried for up to 5000 ms.
    QTRY_VERIFY_WITH_TIMEOUT((*out = f.window->grabWindow(), std::exchange(last, *out) == *out), 5000);
}

// Which of `words` the window holds as a text of its own, in its items or in its accessibility
// tree (each word at most once, in the order of `words`).
QStringList wordsIn(QmlFixture& f, const QStringList& words) {
    // A set, so the same text found in several items or nodes counts once.
    QSet<QString> texts;
    // Walks every item under the window's content item and collects each `text` property that
    // exists. Items without a `text` property give an invalid QVariant and are skipped.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        const QVariant text = item->property("text");
        if (text.isValid())
            texts.insert(text.toString());
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(f.window->contentItem());
    // The accessibility walk adds both the Name and the Value of each node. The depth cap of 64
    // stops the recursion on an unexpectedly deep or looping tree. A null interface or child also
    // ends that branch.
    std::function<void(QAccessibleInterface*, int)> walkTree = [&](QAccessibleInterface* node, int depth) {
        if (!node || depth > 64)
            return;
        texts.insert(node->text(QAccessible::Name));
        texts.insert(node->text(QAccessible::Value));
        for (int i = 0; i < node->childCount(); ++i)
            walkTree(node->child(i), depth + 1);
    };
    walkTree(QAccessible::queryAccessibleInterface(f.window.get()), 0);
    // The result follows the order of `words`, and a word that `words` repeats is reported once.
    // The veiled-grid test relies on this when it compares the result with the de-duplicated list.
    QStringList found;
    for (const QString& w : words)
        if (texts.contains(w) && !found.contains(w))
            found << w;
    return found;
}

// The colour at the middle of `item` in a picture of the window.
QColor colourAtCentre(QmlFixture& f, QQuickItem* item) {
    const QImage image = f.window->grabWindow();
    // The scene point is in logical pixels.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    const qreal dpr = image.devicePixelRatio();
    // The grabbed image is in device pixels, so both coordinates are scaled. For example, at a
    // device pixel ratio of 2, a centre at (100, 50) is read from pixel (200, 100).
    return image.pixelColor(int(centre.x() * dpr), int(centre.y() * dpr));
}

// Whether two colours are the same but for the rounding of a scaled image.
bool near(const QColor& a, const QColor& b) {
    // Each of red, green and blue must differ by less than 24, and alpha is not compared. For
    // example, reds of 100 and 123 pass, while 100 and 124 fail.
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
           std::abs(a.blue() - b.blue()) < 24;
}

} // namespace

// Each test slot runs between `init` and `cleanup`, so every slot starts with a fresh account
// fixture, a fresh overlay presenter and a freshly loaded Shell window.
class TestAccountPages : public QObject {
    Q_OBJECT
    std::unique_ptr<AccountFixture> a;
    // The QML window fixture. It is built after `a` in `init` and torn down before it in
    // `cleanup`.
    std::unique_ptr<QmlFixture> f;

    // Asks for the words on the viewer through its password sheet.
    void showWords(QQuickItem* view, const QString& password) {
        // Waits for the page transition to finish, so the click lands on the button where it
        // finally stands rather than where it is mid-animation.
        QTRY_VERIFY(!f->find("pageStack")->property("busy").toBool()); // the page has come in
        f->click(in(view, "showMnemonicButton"));
        QQuickItem* field = nullptr;
        // The assignment inside the retried check keeps looking until the password sheet's field
        // exists, because the sheet opens asynchronously after the click.
        QTRY_VERIFY((field = topmost("confirmPwdField")));
        QVERIFY(Gui::typeInto(field, password));
        f->click(topmost("confirmPwdButton"));
        // The veil lifting shows that the password was accepted. The next check waits for the
        // sheet itself to be dismissed, so later clicks reach the viewer and not the sheet.
        QTRY_VERIFY(!in(view, "mnemonicVeil")->isVisible());
        QTRY_VERIFY(!topmost("confirmPwdField"));
    }
    // The words of the viewer's grid, in order.
    QStringList wordsOn(QQuickItem* view) {
        QStringList out;
        for (QQuickItem* word : f->findAll("chipWord", in(view, "backupWordsGrid")))
            out << word->property("text").toString();
        return out;
    }

    // The helpers below are thin forwards to the fixture: a page by object name, an item searched
    // under a root, and the visible item of a name.
    QQuickItem* page(const QString& name) { return f->page(name); }
    QQuickItem* in(QQuickItem* root, const QString& name) { return f->find(name, root); }
    QQuickItem* topmost(const QString& name) { return f->visible(name); }
    // Creates the screenshot directory on every call. The directory macro must be a string
    // literal, because it is joined to "/" by literal concatenation at compile time.
    static QString shotPath(const QString& name) {
        QDir().mkpath(QStringLiteral(PLOVERA_SCREENSHOT_DIR));
        return QStringLiteral(PLOVERA_SCREENSHOT_DIR "/") + name + ".png";
    }

private slots:
    // The platform, locale and theme are set before the fixtures are built, so the Shell loads
    // with an Android layout, US English and the light theme.
    void init() {
        Os::setCurrent(OsKind::Android);
        Translations::instance().updateLocale("en", "US");
        AppTheme::instance().setDark(false);
        a = std::make_unique<AccountFixture>();
        OverlayPresenter::install();
        f = std::make_unique<QmlFixture>();
        // A 375 by 812 window holding the whole Shell.
        QVERIFY(f->load("Shell { anchors.fill: parent }", 375, 812));
        f->window->requestActivate();
        // Key events sent with QTest go to the window, so the window must be active before any
        // test types.
        QVERIFY(QTest::qWaitForWindowActive(f->window.get()));
    }
    void cleanup() {
        // Teardown runs in the reverse order of `init`. The overlay presenter is reset last, so no
        // toast from one test is seen by the next test's `toasts()` checks.
        f.reset();
        a.reset();
        OverlayPresenter::instance().reset();
    }

    // Walks the whole new-account flow by clicks and typing: welcome, password, backup words, the
    // repeat puzzle, success, network preparation, and finally the dashboard.
    void newAccountRoadToTheHomeRoute() {
        auto steps = std::make_shared<FakeSteps>();
        // The fake preparation steps record each call, so the number of steps run can be counted
        // at the end.
        NetworkPreparationSteps::setCurrent(steps);
        Screens::offAll("account/OnboardingPage");
        QQuickItem* welcome = page("onboardingPage");
        f->click(in(welcome, "createAccountButton"));

        QQuickItem* create = page("createAccountPage");
        QVERIFY(Gui::typeInto(in(create, "passwordEntry"), "secret1"));
        QVERIFY(Gui::typeInto(in(create, "confirmationEntry"), "secret2"));
        // The two entries differ ("secret1" against "secret2"), so the page must refuse and toast
        // the mismatch message.
        f->click(in(create, "continueButton"));
        QTRY_VERIFY(!OverlayPresenter::instance().toasts().isEmpty());
        QCOMPARE(OverlayPresenter::instance().toasts().last().toMap().value("text").toString(),
                 "The passwords entered twice are inconsistent");
        // Relies on the confirmation entry still having focus. Backspace removes its trailing "2"
        // and the typed "1" makes it "secret1", matching the first entry.
        QTest::keyClick(f->window.get(), Qt::Key_Backspace);
        Gui::typeText(f->window.get(), "1");
        f->click(in(create, "continueButton"));

        QQuickItem* backUp = page("backUpAccountPage");
        // The password is already stored by the time the backup page is on screen.
        QCOMPARE(a->storedPassword(), "secret1");
        // The words stay hidden until the reveal area is clicked, and then the grid shows twelve
        // numbered chips.
        QVERIFY(!in(backUp, "backupWordsGrid")->isVisible());
        f->click(in(backUp, "revealArea"));
        QTRY_VERIFY(in(backUp, "backupWordsGrid")->isVisible());
        QCOMPARE(f->findAll("chipIndex", in(backUp, "backupWordsGrid")).size(), 12);
        // The mnemonic is read from the page itself, so the repeat step below clicks exactly the
        // words this account was given.
        const QString mnemonic = backUp->property("mnemonic").toString();
        f->click(in(backUp, "continueButton"));

        QQuickItem* repeat = page("repeatMnemonicPage");
        QVERIFY(repeat);
        AnimationsOn motion; // the chips move as the selection grows
        QQuickItem* create2 = in(repeat, "createButton");
        QVERIFY(!create2->property("active").toBool());
        // The chips are clicked in the order of the mnemonic. A chip qualifies only if its object
        // name starts with "available:", it carries this word and it is not used yet. A word that
        // appears twice therefore picks a second, still-free chip.
        for (const QString& word : mnemonicWords(mnemonic)) {
            const auto freeChip = [&](QQuickItem* i) {
                return i->objectName().startsWith("available:") && i->property("word") == word &&
                       !i->property("isUsed").toBool();
            };
            // `value(0)` yields null when no chip matches, and the next check then fails naming
            // the missing word.
            QQuickItem* chip = Gui::itemsWhere(f->window.get(), freeChip, repeat).value(0);
            QVERIFY2(chip, qPrintable(word));
            // The selection box grows with each word and the chips below slide down: the click waits
            // until the chip stands still.
            f->click(chip);
            // Each click must take effect before the next search. Otherwise a repeated word could
            // find the chip that was just clicked still marked free.
            QTRY_VERIFY2(chip->property("isUsed").toBool(), qPrintable(word));
        }
        // The create button becomes active only once every word has been placed.
        QTRY_VERIFY(create2->property("active").toBool());
        f->click(create2);

        QQuickItem* success = page("createSuccessPage");
        // Waits for the success page to show an address with the expected prefix.
        QTRY_VERIFY(in(success, "successAddress")->property("text").toString().startsWith("tev1"));
        f->click(in(success, "continueButton"));

        QQuickItem* prepare = page("createBlockchainPage");
        // The result text uses a full-width exclamation mark, so the comparison must use the same
        // character.
        QTRY_COMPARE(in(prepare, "resultText")->property("text").toString(), "Successful！");
        // A successful run records four step calls on the fake.
        QCOMPARE(steps->calls.size(), 4);
        f->click(in(prepare, "prepareButton"));
        // Depth 1 shows that reaching the dashboard replaced the whole stack rather than pushing
        // onto it.
        QTRY_COMPARE(Navigator::instance().currentRoute(), "/dashboard");
        QCOMPARE(Navigator::instance().depth(), 1);
        QTRY_VERIFY(topmost("desktopTabPage"));
    }

    // Makes the device-registration step fail, checks the failed state with a retry button and one
    // happy and one sad face, then retries successfully.
    void preparationFailureOffersTryAgain() {
        a->setPassword("secret1");
        auto steps = std::make_shared<FakeSteps>();
        steps->failAt = "registerUserDevice";
        steps->failText = "register device failed";
        NetworkPreparationSteps::setCurrent(steps);
        // The preparation page is pushed directly with a fixed mnemonic, so the account flow
        // before it is skipped.
        Screens::push("account/CreateBlockchainPage", {{"mnemonic", QString(kMnemonic)}});
        QQuickItem* prepare = page("createBlockchainPage");
        QTRY_COMPARE(in(prepare, "resultText")->property("text").toString(), "Failed！");
        QQuickItem* button = in(prepare, "prepareButton");
        QCOMPARE(in(button, "buttonText")->property("text").toString(), "Try again");
        auto faces = f->findAll("stepFace", prepare);
        // One face per step. The first step passed and the second failed, which is why they are
        // expected green and red.
        QCOMPARE(faces.size(), 2);
        QVERIFY(faces[0]->isVisible() && faces[1]->isVisible());
        // As drawn: the happy face is green, the sad one red.
        const QColor happy(0x3E, 0xAE, 0x7F);
        const QColor sad(0xE7, 0x5F, 0x59);
        // On failure the message gives the colour actually sampled, as a hex name.
        QVERIFY2(near(colourAtCentre(*f, faces[0]), happy), qPrintable(colourAtCentre(*f, faces[0]).name()));
        QVERIFY2(near(colourAtCentre(*f, faces[1]), sad), qPrintable(colourAtCentre(*f, faces[1]).name()));
        // Clearing both the failure and the call log makes the retry's calls comparable exactly.
        steps->failAt.clear();
        steps->calls.clear();
        f->click(button);
        QTRY_COMPARE(in(prepare, "resultText")->property("text").toString(), "Successful！");
        // The retry records only the device-tag and device-registration calls. The step that had
        // already passed is not repeated.
        QCOMPARE(steps->calls, QStringList({"getDeviceTag", "registerUserDevice:linux-ab12"}));
        // The face is redrawn asynchronously after success, so its colour is polled.
        QTRY_VERIFY(near(colourAtCentre(*f, faces[1]), happy));
        QVERIFY(near(colourAtCentre(*f, faces[0]), happy));
    }

    // A failed step tells under "Failed!" why, in plain words of the current language; the
    // technical text stays in its toast and the log.
    void preparationFailureSaysWhy_data() {
        // The `error` column picks the exception that the fake throws in the switch below. Code 0
        // is a receive timeout, 1 a bad status, 2 too many devices, 3 a secure-store failure, and
        // any other value a plain application error.
        QTest::addColumn<QString>("failAt");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("failed");
        QTest::addColumn<QString>("reason");
        const QString enFailed = "Failed！";
        const QString zhFailed = "失败！";
        const QString unreachable =
            "A server of your network did not answer. Check the internet connection, then try again.";
        QTest::newRow("no answer, step one, en")
            << "registerTokenIfNeed" << 0 << "en_US" << enFailed << unreachable;
        QTest::newRow("no answer, step two, zh") << "registerUserDevice" << 0 << "zh_CN" << zhFailed
                                                 << "网络的服务器没有响应。请检查网络连接后重试。";
        QTest::newRow("refused, en")
            << "registerDataQivIfNeed" << 1 << "en_US" << enFailed
            << "A server of your network could not handle the request. Try again later.";
        QTest::newRow("no free address, en")
            << "registerUserDevice" << 2 << "en_US" << enFailed
            << "Your network has no room for another device. Remove a device in the console, then try again.";
        QTest::newRow("no free address, zh") << "registerUserDevice" << 2 << "zh_CN" << zhFailed
                                             << "您的网络已无法再添加设备。请在控制台中删除一台设备后重试。";
        QTest::newRow("keychain, en")
            << "registerUserDevice" << 3 << "en_US" << enFailed
            << "Plovera cannot reach the system keyring, which keeps this device's keys. Unlock or allow the "
               "keyring, then try again.";
        QTest::newRow("other, step one, en") << "registerDataQivIfNeed" << 4 << "en_US" << enFailed
                                             << "Your account could not be set up in the network. Try again.";
        QTest::newRow("other, step two, zh")
            << "registerUserDevice" << 4 << "zh_CN" << zhFailed << "未能将本设备加入您的网络。请重试。";
    }
    // The failing step throws the selected exception, and the page must then show the localized
    // "failed" line and a plain reason under it. Afterwards a successful retry must clear the
    // reason.
    void preparationFailureSaysWhy() {
        QFETCH(QString, failAt);
        QFETCH(int, error);
        QFETCH(QString, language);
        QFETCH(QString, failed);
        QFETCH(QString, reason);
        Translations::instance().updateLocale(QLocale(language));
        // The theme comes from the data tag. For example, "no answer, step two, zh" runs dark and
        // "refused, en" runs light.
        const bool dark = QString(QTest::currentDataTag()).contains("step two");
        AppTheme::instance().setDark(dark);
        a->setPassword("secret1");
        auto steps = std::make_shared<FakeSteps>();
        steps->failAt = failAt;
        // The detail is only used by the timeout case, whose toast must carry this exact technical
        // text.
        const QString detail = "No answer from 127.0.0.1:41909 within 15 s";
        // The lambda captures `error` and `detail` by value, because the fake calls it later,
        // during the page's run, after these locals may be out of reach.
        steps->failWith = [error, detail] {
            switch (error) {
            case 0:
                throw HttpError(HttpError::Kind::ReceiveTimeout, detail);
            case 1:
                throw HttpError(HttpError::Kind::BadStatus, "Server 127.0.0.1:8081 answered with status 500");
            case 2:
                throw KeyError(Identity::DevicesExceededText);
            case 3:
                throw SecureStoreError("secure store unavailable");
            default:
                throw AppError("failed: bad qiv node");
            }
        };
        NetworkPreparationSteps::setCurrent(steps);
        Screens::push("account/CreateBlockchainPage", {{"mnemonic", QString(kMnemonic)}});
        QQuickItem* prepare = page("createBlockchainPage");
        QTRY_COMPARE(in(prepare, "resultText")->property("text").toString(), failed);
        QQuickItem* why = in(prepare, "reasonText");
        QVERIFY(why->isVisible());
        QCOMPARE(why->property("text").toString(), reason);
        // Positions are measured only after layout and animations settle.
        QVERIFY(Gui::waitSettled(f->window.get()));
        // Under the result line, inside the page.
        const QPointF result = in(prepare, "resultLine")->mapToScene(QPointF(0, 0));
        // The reason starts below the result line.
        QVERIFY(why->mapToScene(QPointF(0, 0)).y() > result.y());
        if (error == 0)
            QCOMPARE(OverlayPresenter::instance().toasts().last().toMap().value("text").toString(), detail);
        // The picture as the page stays once the toast has gone.
        OverlayPresenter::instance().reset();
        QVERIFY(Gui::waitSettled(f->window.get()));
        QDir().mkpath(PLOVERA_SCREENSHOT_DIR);
        // The file name comes from the data tag with spaces turned into underscores and commas
        // removed. For example, "no answer, step one, en" becomes
        // "preparation_failed_no_answer_step_one_en_light.png".
        QVERIFY(f->window->grabWindow().save(QStringLiteral(PLOVERA_SCREENSHOT_DIR "/preparation_failed_") +
                                             QString(QTest::currentDataTag()).replace(' ', '_').remove(',') +
                                             (dark ? "_dark.png" : "_light.png")));
        // A retry clears the reason while it runs; success leaves none.
        steps->failAt.clear();
        f->click(in(prepare, "prepareButton"));
        // The success text is looked up through the translation key, because the locale differs
        // between rows.
        QTRY_COMPARE(in(prepare, "resultText")->property("text").toString(),
                     Translations::text("login_successful"));
        QVERIFY(!in(prepare, "reasonText")->isVisible());
        // Restores the light theme and US English for whatever runs next in this slot's teardown.
        AppTheme::instance().setDark(false);
        Translations::instance().updateLocale("en", "US");
    }

    // The mark of a preparation that has not finished: set by a run, kept by a failure, cleared by
    // success; the welcome screen reads it.
    void preparationMarkLastsUntilSuccess() {
        a->setPassword("secret1");
        auto steps = std::make_shared<FakeSteps>();
        steps->failAt = "registerUserDevice";
        NetworkPreparationSteps::setCurrent(steps);
        // Precondition: a fresh account fixture starts with no unfinished preparation.
        QVERIFY(!CreateBlockchainController::interrupted());
        Screens::push("account/CreateBlockchainPage", {{"mnemonic", QString(kMnemonic)}});
        QQuickItem* prepare = page("createBlockchainPage");
        QTRY_COMPARE(in(prepare, "resultText")->property("text").toString(), "Failed！");
        // The failed run leaves the flag set.
        QVERIFY(CreateBlockchainController::interrupted());
        steps->failAt.clear();
        f->click(in(prepare, "prepareButton"));
        QTRY_COMPARE(in(prepare, "resultText")->property("text").toString(), "Successful！");
        // The successful retry clears it.
        QVERIFY(!CreateBlockchainController::interrupted());
    }

    // After an unfinished preparation the welcome screen says what happened and leads to the
    // words' page of the restore road; pictures in both themes and languages.
    void welcomeAfterAnUnfinishedPreparation_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("title");
        QTest::newRow("en, light") << "en_US" << false << "Network preparation did not finish";
        QTest::newRow("zh, dark") << "zh_CN" << true << "网络准备未完成";
        QTest::newRow("en, dark") << "en_US" << true << "Network preparation did not finish";
        QTest::newRow("zh, light") << "zh_CN" << false << "网络准备未完成";
    }
    // Opens the welcome page once without the flag and once with it. It checks the notice's title,
    // its place above the buttons, a screenshot, and that its button leads to the import page.
    void welcomeAfterAnUnfinishedPreparation() {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        QFETCH(QString, title);
        Translations::instance().updateLocale(QLocale(language));
        AppTheme::instance().setDark(dark);
        Screens::offAll("account/OnboardingPage");
        QQuickItem* plain = page("onboardingPage");
        // Without the stored flag the welcome page shows no notice.
        QVERIFY(!in(plain, "interruptedNotice")->isVisible());

        // The preference under this key is what the welcome page reads as the
        // unfinished-preparation mark. The page is opened again after setting it, and the notice
        // is checked on that new page.
        a->prefs->setBool("STORAGE_KEY_NETWORK_PREPARATION", true);
        Screens::offAll("account/OnboardingPage");
        QQuickItem* welcome = page("onboardingPage");
        QQuickItem* notice = in(welcome, "interruptedNotice");
        QVERIFY(notice->isVisible());
        QCOMPARE(in(notice, "interruptedTitle")->property("text").toString(), title);
        QVERIFY(Gui::waitSettled(f->window.get()));
        // The whole notice and the ordinary buttons are on the screen, the notice above them.
        const QRectF box = notice->mapRectToScene(QRectF(0, 0, notice->width(), notice->height()));
        QVERIFY(QRectF(0, 0, f->window->width(), f->window->height()).contains(box));
        // The create button's top lies below the notice's bottom edge.
        QVERIFY(in(welcome, "createAccountButton")->mapToScene(QPointF(0, 0)).y() > box.bottom());
        // For example, the "zh, dark" row saves "onboarding_interrupted_zh_CN_dark.png".
        const QString name = QStringLiteral("onboarding_interrupted_%1_%2.png")
                                 .arg(language, dark ? QStringLiteral("dark") : QStringLiteral("light"));
        QDir().mkpath(PLOVERA_SCREENSHOT_DIR);
        QVERIFY(f->window->grabWindow().save(QStringLiteral(PLOVERA_SCREENSHOT_DIR "/") + name));

        // The notice's restore button leads to the import page, where the words are entered.
        f->click(in(notice, "interruptedRestoreButton"));
        QVERIFY(page("importAccountPage"));
        AppTheme::instance().setDark(false);
        Translations::instance().updateLocale("en", "US");
    }

    // A page the system cannot open is told: at once when the system refuses it, or when its
    // opener fails afterwards; a toast naming the address in the current language, and a log line.
    void aPageThatCannotBeOpenedIsTold_data() {
        QTest::addColumn<bool>("refusedAtOnce");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("told");
        const QString url = "http://127.0.0.1:8086/files/service.html";
        QTest::newRow("opener fails, en")
            << false << "en_US"
            << "Could not open " + url + ". Check that this device has a working web browser.";
        QTest::newRow("opener fails, zh") << false << "zh_CN"
                                          << "无法打开 " + url + "。请确认本设备装有可用的浏览器。";
        QTest::newRow("refused, en") << true << "en_US"
                                     << "Could not open " + url +
                                            ". Check that this device has a working web browser.";
    }
    // Clicks the terms link on the welcome page's foot line with a launcher that either refuses at
    // once or accepts and reports a failure later. Either way the user gets a localized toast
    // naming the address, and the log gets an error line.
    void aPageThatCannotBeOpenedIsTold() {
        QFETCH(bool, refusedAtOnce);
        QFETCH(QString, language);
        QFETCH(QString, told);
        // `open` records every address and returns false when `refuse` is set, which is the
        // at-once refusal. `openWatched` keeps the late-failure callback and then goes through
        // `open`, so both routes are recorded the same way.
        struct FailingLauncher : UrlLauncher {
            bool refuse = false;
            UrlLauncher::LateFailure later;
            QStringList opened;
            bool open(const QUrl& url, const QMap<QString, QString>&) override {
                opened << url.toString();
                return !refuse;
            }
            bool openWatched(const QUrl& url, const QMap<QString, QString>& headers,
                             UrlLauncher::LateFailure failedLater) override {
                later = std::move(failedLater);
                return open(url, headers);
            }
        };
        auto launcher = std::make_shared<FailingLauncher>();
        launcher->refuse = refusedAtOnce;
        Platform::setUrlLauncher(launcher);
        QTemporaryDir logs;
        // Logs go to a temporary directory, and `TestWait::run` blocks until the logger's
        // initialization task completes.
        TestWait::run(fLogger().init(logs.path()));
        Translations::instance().updateLocale(QLocale(language));
        // The Chinese row is drawn dark and the English rows light, so the screenshots cover both
        // themes.
        AppTheme::instance().setDark(language == "zh_CN");
        Screens::offAll("account/OnboardingPage");
        QQuickItem* line = in(page("onboardingPage"), "termsLine");
        QVERIFY(Gui::waitSettled(f->window.get()));
        // Where the terms link is drawn on the foot line.
        QPointF at(-1, -1);
        // Scans the text line in 2-pixel steps, asking the QML `linkAt` for the link under each
        // point. The outer loop stops as soon as `at` has been set.
        for (qreal y = 1; y < line->height() && at.x() < 0; y += 2)
            for (qreal x = 1; x < line->width(); x += 2) {
                QString link;
                QMetaObject::invokeMethod(line, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, x),
                                          Q_ARG(qreal, y));
                if (link == "terms") {
                    // Four pixels to the right of the first hit, so the click falls inside the
                    // link and not on its edge.
                    at = QPointF(x + 4, y);
                    break;
                }
            }
        // If no point of the line carries the "terms" link, `at` stays at (-1, -1) and the test
        // fails here.
        QVERIFY(at.x() >= 0);
        QVERIFY(Gui::click(line, at));
        // Exactly one open, for the terms address.
        QTRY_COMPARE(launcher->opened.size(), 1);
        QCOMPARE(launcher->opened.first(), "http://127.0.0.1:8086/files/service.html");
        if (!refusedAtOnce) {
            // In the late-failure case nothing is toasted while the opener is still running. The
            // toast appears only after the stored callback reports the failure.
            QCOMPARE(OverlayPresenter::instance().toasts(), QVariantList());
            QVERIFY(launcher->later);
            // The message passed to the callback must reach the log, which is checked below.
            launcher->later("xdg-open ended with 3: xdg-open: no method available for opening");
        }
        QTRY_VERIFY(!OverlayPresenter::instance().toasts().isEmpty());
        QCOMPARE(OverlayPresenter::instance().toasts().last().toMap().value("text").toString(), told);
        QVERIFY(Gui::waitSettled(f->window.get()));
        QDir().mkpath(PLOVERA_SCREENSHOT_DIR);
        QVERIFY(f->window->grabWindow().save(QStringLiteral(PLOVERA_SCREENSHOT_DIR "/page_not_opened_") +
                                             QString(QTest::currentDataTag()).replace(' ', '_').remove(',') +
                                             ".png"));
        // The logger is flushed before its file is read, so the error line is on disk.
        fLogger().flush();
        QFile log(logs.filePath("log_0.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(log.readAll());
        // Both routes must write an error-level line naming the address.
        QVERIFY2(written.contains("[E] open http://127.0.0.1:8086/files/service.html failed: "),
                 qPrintable(written));
        if (!refusedAtOnce)
            QVERIFY(written.contains("no method available"));
        // The logger is closed and the launcher unset, so the temporary directory and the fake
        // launcher do not outlive this test.
        fLogger().close();
        Platform::setUrlLauncher(nullptr);
        AppTheme::instance().setDark(false);
        Translations::instance().updateLocale("en", "US");
    }

    // Types into the import page's words field and checks the warning at each stage: a bad
    // character, the wrong word count, then a valid mnemonic that enables the button.
    void importPageValidatesAsTyped() {
        Screens::push("account/ImportAccountPage");
        QQuickItem* importPage = page("importAccountPage");
        QQuickItem* warning = in(importPage, "mnemonicWarning");
        QQuickItem* button = in(importPage, "continueButton");
        QVERIFY(!warning->isVisible());
        // The comma is not allowed, so the invalid-character warning shows and the button stays
        // inactive.
        QVERIFY(Gui::typeInto(in(importPage, "textArea"), "abandon,"));
        QTRY_VERIFY(warning->isVisible());
        QCOMPARE(in(warning, "warningText")->property("text").toString(), "Invalid character");
        QVERIFY(!button->property("active").toBool());
        // With the comma removed, one word is left, so the warning switches to the word-count
        // message.
        QTest::keyClick(f->window.get(), Qt::Key_Backspace);
        QTRY_COMPARE(in(warning, "warningText")->property("text").toString(),
                     "Mnemonic must have at exactly 12 or 24 words");
        // Typing the mnemonic from its eighth character on assumes the field already holds exactly
        // its first seven characters. Only then does the final text equal `kMnemonic`, which the
        // set-password page is checked to receive.
        Gui::typeText(f->window.get(), QString(kMnemonic).mid(7));
        QTRY_VERIFY(!warning->isVisible());
        QVERIFY(button->property("active").toBool());
        f->click(button);
        QQuickItem* setPwd = page("setPwdPage");
        QCOMPARE(setPwd->property("mnemonic").toString(), kMnemonic);
    }

    // A passcode prompt is opened with no stored passcode, so the page asks to set one and then
    // confirm it. Digits are entered only through the on-screen keys.
    void passcodeSetUpByKeypad() {
        auto prompt = startPrompt();
        QQuickItem* passcode = page("passwordPromptPage");
        QCOMPARE(in(passcode, "passcodeMessage")->property("text").toString(),
                 "Provide passcode that we will use to secure your account data");
        auto tapDigits = [&](const QString& digits) {
            for (QChar c : digits)
                f->click(in(passcode, "key:" + QString(c)));
        };
        // Six digits complete the first entry and move the page to confirmation.
        tapDigits("123456");
        QTRY_COMPARE(in(passcode, "passcodeTitle")->property("text").toString(), "Confirm your passcode");
        // A mismatched confirmation shows the snack bar and sends the page back to the set-up
        // title, so the whole entry starts over.
        tapDigits("123450");
        QQuickItem* snack = in(passcode, "snackBar");
        QTRY_VERIFY(snack->isVisible());
        QCOMPARE(in(snack, "snackText")->property("text").toString(),
                 "Passcodes didn't match, please try again");
        QCOMPARE(in(passcode, "passcodeTitle")->property("text").toString(),
                 Translations::text("passcode_title"));
        // "24680", a back key that removes the "0", then "13" gives "246813". The six digits after
        // that confirm it.
        tapDigits("24680");
        f->click(in(passcode, "key:back"));
        tapDigits("13");
        tapDigits("246813");
        // The prompt resolves with the passcode, and the passcode is saved in the secure store
        // under the main-pass key.
        QTRY_VERIFY(prompt->done);
        QCOMPARE(prompt->value, std::optional<QString>("246813"));
        QTRY_COMPARE(a->secure->entries.value("cosmos_pw_mainPass"), "246813");
    }

    // With a passcode already stored, the page only verifies it: no set-up message is shown, and
    // the answer is typed on the hardware keyboard.
    void passcodeVerifyByKeyboard() {
        a->secure->entries.insert("cosmos_pw_mainPass", "975310");
        auto prompt = startPrompt();
        QQuickItem* passcode = page("passwordPromptPage");
        QVERIFY(!in(passcode, "passcodeMessage")->isVisible());
        // Key events reach the page only once it holds active focus.
        QTRY_VERIFY(passcode->hasActiveFocus());
        // A wrong passcode shows the snack bar, and the prompt stays open for another try.
        Gui::typeText(f->window.get(), "000000");
        QTRY_VERIFY(in(passcode, "snackBar")->isVisible());
        Gui::typeText(f->window.get(), "975310");
        QTRY_VERIFY(prompt->done);
        QCOMPARE(prompt->value, std::optional<QString>("975310"));
        // "Cancel" answers nothing.
        auto again = startPrompt();
        QQuickItem* second = page("passwordPromptPage");
        f->click(in(second, "key:cancel"));
        QTRY_VERIFY(again->done);
        QVERIFY(!again->value.has_value());
    }

    // The account page shows the shortened address, copies the full one on click, and opens a
    // logout sheet that can be cancelled or confirmed.
    void accountPageLogoutSheet() {
        a->setPassword("secret1");
        const AccountRecord account = a->importAccount("secret1");
        QVERIFY(Navigator::instance().toNamed("/user_account"));
        QQuickItem* view = page("userAccountView");
        // The address is shown as its first six characters, "...", and its last four.
        QCOMPARE(in(view, "accountAddress")->property("text").toString(),
                 account.publicAddress.left(6) + "..." + account.publicAddress.right(4));
        f->click(in(view, "accountAddressArea"));
        QCOMPARE(QGuiApplication::clipboard()->text(), account.publicAddress);
        f->click(in(view, "logoutButton"));
        QQuickItem* cancel = nullptr;
        QTRY_VERIFY((cancel = topmost("logoutCancel")));
        QQuickItem* info = topmost("logoutInfo");
        // The sheet's info block uses the theme's scaffold background colour.
        QCOMPARE(info->property("color").value<QColor>(), AppTheme::instance().scaffoldBackground());
        {
            // Top corners of radius 24: 6 pixels in from the corner along its diagonal lies outside
            // the rounding (it would be inside a rounding of 16), where the dark barrier shows.
            QQuickItem* surface = topmost("sheetSurface");
            QVERIFY(surface);
            const QImage image = f->window->grabWindow();
            const qreal dpr = image.devicePixelRatio();
            const QPointF corner = surface->mapToScene(QPointF(0, 0));
            auto at = [&](qreal x, qreal y) { return image.pixelColor(int(x * dpr), int(y * dpr)); };
            QVERIFY(at(corner.x() + 6, corner.y() + 6).lightness() < 100);
            // Forty pixels in from the sheet's right edge and fourteen down lies well inside the
            // light-theme sheet, so the pixel is bright.
            QVERIFY(at(corner.x() + surface->width() - 40, corner.y() + 14).lightness() > 200); // the sheet
        }
        f->click(cancel);
        QTRY_VERIFY(!topmost("logoutCancel"));
        // Cancelling closes the sheet and leaves the route unchanged.
        QCOMPARE(Navigator::instance().currentRoute(), "/user_account");
        f->click(in(view, "logoutButton"));
        QQuickItem* confirm = nullptr;
        QTRY_VERIFY((confirm = topmost("logoutConfirm")));
        f->click(confirm);
        // Confirming logs out to the welcome page, marked as coming from logout. The stack is one
        // page deep and every secure-store entry is gone.
        QQuickItem* welcome = page("onboardingPage");
        QVERIFY(welcome->property("fromLogout").toBool());
        QCOMPARE(Navigator::instance().depth(), 1);
        QVERIFY(a->secure->entries.isEmpty());
    }

    // The sheet's field shows its box before it is focused, in both themes, and its messages are
    // in the language of the interface; Enter in the field presses "Confirm", Escape closes it.
    void passwordSheetFieldAndMessages_data() { addLookRows(); }
    void passwordSheetFieldAndMessages() {
        const QString look = applyLook();
        const bool zh = look.endsWith("zh");
        a->setPassword("secret1");
        a->importAccount("secret1");
        QVERIFY(Navigator::instance().toNamed("/backup", {{"password", "secret1"}}));
        QQuickItem* view = page("backupView");
        f->click(in(view, "showMnemonicButton"));
        QQuickItem* field = nullptr;
        QTRY_VERIFY((field = topmost("confirmPwdField")));
        QVERIFY(Gui::waitSettled(f->window.get()));
        // The sheet must not take focus on opening. The checks below then show the field's box
        // standing out from the surface while unfocused: a different colour and a 1-pixel border.
        QVERIFY(!field->hasActiveFocus());
        auto* box = field->property("background").value<QQuickItem*>();
        const QColor surface = topmost("sheetSurface")->property("color").value<QColor>();
        QVERIFY(box->property("color").value<QColor>() != surface);
        QCOMPARE(QQmlProperty::read(box, "border.width").toReal(), 1.0);
        saveShot(*f, shotPath("account_password_sheet_" + look));

        auto lastToast = [] {
            return OverlayPresenter::instance().toasts().last().toMap().value("text").toString();
        };
        // Typing an empty string focuses the field and leaves it empty. Return then confirms an
        // empty password, which gives the enter-your-password toast.
        QVERIFY(Gui::typeInto(field, ""));
        QTest::keyClick(f->window.get(), Qt::Key_Return);
        // Toast counts work because `cleanup` reset the presenter, so the first toast of this test
        // is number one.
        QTRY_COMPARE(OverlayPresenter::instance().toasts().size(), 1);
        QCOMPARE(lastToast(), zh ? QString::fromUtf8("请输入密码") : QString("Enter your password"));
        Gui::typeText(f->window.get(), "wrong1");
        // The keypad Enter key confirms as well as Return. A wrong password is toasted and leaves
        // the words veiled.
        QTest::keyClick(f->window.get(), Qt::Key_Enter);
        QTRY_COMPARE(OverlayPresenter::instance().toasts().size(), 2);
        QCOMPARE(lastToast(), zh ? QString::fromUtf8("密码错误！") : QString("Wrong password!"));
        QVERIFY(in(view, "mnemonicVeil")->isVisible());
        // Escape closes the sheet without lifting the veil.
        QTest::keyClick(f->window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!topmost("confirmPwdField"));
        QVERIFY(in(view, "mnemonicVeil")->isVisible());
        OverlayPresenter::instance().reset();
    }

    // On the backup viewer, a wrong password is refused with a toast. The right one lifts the veil
    // and allows copying, and the show button hides the words again without asking.
    void mnemonicViewerBehindThePasswordSheet() {
        a->setPassword("secret1");
        a->importAccount("secret1");
        QVERIFY(Navigator::instance().toNamed("/backup", {{"password", "secret1"}}));
        QQuickItem* view = page("backupView");
        // The twelve index chips exist even while veiled, and the copy link appears only once the
        // words are shown.
        QTRY_COMPARE(f->findAll("chipIndex", view).size(), 12);
        QVERIFY(in(view, "mnemonicVeil")->isVisible());
        QVERIFY(!in(view, "copyMnemonicLink")->isVisible());
        f->click(in(view, "showMnemonicButton"));
        QQuickItem* field = nullptr;
        QTRY_VERIFY((field = topmost("confirmPwdField")));
        QVERIFY(Gui::typeInto(field, "wrong1"));
        f->click(topmost("confirmPwdButton"));
        QTRY_VERIFY(!OverlayPresenter::instance().toasts().isEmpty());
        QCOMPARE(OverlayPresenter::instance().toasts().last().toMap().value("text").toString(),
                 "Wrong password!");
        QVERIFY(in(view, "mnemonicVeil")->isVisible());
        // Six backspaces clear "wrong1" from the still-focused field before the right password is
        // typed.
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(f->window.get(), Qt::Key_Backspace);
        Gui::typeText(f->window.get(), "secret1");
        f->click(topmost("confirmPwdButton"));
        QTRY_VERIFY(!in(view, "mnemonicVeil")->isVisible());
        QTRY_VERIFY(!topmost("confirmPwdField"));
        f->click(in(view, "copyMnemonicArea"));
        // The copy area puts the full mnemonic on the clipboard.
        QCOMPARE(QGuiApplication::clipboard()->text(), kMnemonic);
        // Hiding needs no password, so the veil returns right after the click.
        f->click(in(view, "showMnemonicButton")); // hides at once, no password
        QTRY_VERIFY(in(view, "mnemonicVeil")->isVisible());
    }

    // Credentials that cannot be read (here a keychain that refuses, so neither the local password
    // nor the credentials can be read): the account page's mnemonic row opens the viewer all the
    // same, with an empty grid under its veil, and nothing is said.
    void mnemonicViewerSaysNothingWhenTheCredentialsCannotBeRead() {
        a->setPassword("secret1");
        a->importAccount("secret1");
        QVERIFY(Navigator::instance().toNamed("/user_account"));
        QQuickItem* account = page("userAccountView");
        // Counts every read and then hands it on to the in-memory store, so the test can wait
        // until the viewer has tried both of its reads.
        struct CountingStore : MemorySecureStore {
            int reads = 0;
            QCoro::Task<std::optional<QString>> read(QString key) override {
                ++reads;
                return MemorySecureStore::read(std::move(key));
            }
        };
        auto refusing = std::make_shared<CountingStore>();
        // The refusing store gets the same entries as the working one, so failing is the only
        // difference. It is installed after the account page opened, so only the viewer's reads
        // meet it.
        refusing->entries = a->secure->entries;
        refusing->failing = true;
        Platform::setSecureStore(refusing);
        f->click(in(account, "mnemonicRow"));
        QQuickItem* view = page("backupView");
        QVERIFY(view);
        // Waits for at least two reads before checking that nothing was toasted, so the check does
        // not pass merely because the reads had not happened yet.
        QTRY_VERIFY(refusing->reads >= 2); // the local password, then the credentials
        // Two more frames are drawn so that anything the failed reads trigger reaches the screen
        // before the checks.
        QVERIFY(Gui::frames(f->window.get(), 2));
        QVERIFY(Gui::waitSettled(f->window.get()));
        QCOMPARE(OverlayPresenter::instance().toasts(), QVariantList());
        QCOMPARE(f->findAll("chipIndex", view).size(), 0);
        QVERIFY(in(view, "mnemonicVeil")->isVisible());
        QCOMPARE(Navigator::instance().currentRoute(), "/backup");
        // The fixture's own store is put back for the rest of the test's teardown.
        Platform::setSecureStore(a->secure);
    }

    // Credentials sealed under another password: the grid stays empty, showing still asks for the
    // local password, and nothing is said at any step.
    void mnemonicViewerWithCredentialsUnderAnotherPassword() {
        a->setPassword("secret1");
        // The credentials are imported under "other-pw1" while the local password is "secret1".
        a->importAccount("other-pw1");
        QVERIFY(Navigator::instance().toNamed("/user_account"));
        f->click(in(page("userAccountView"), "mnemonicRow"));
        QQuickItem* view = page("backupView");
        QVERIFY(Gui::frames(f->window.get(), 2));
        QVERIFY(in(view, "mnemonicVeil")->isVisible());
        f->click(in(view, "showMnemonicButton"));
        QQuickItem* field = nullptr;
        QTRY_VERIFY((field = topmost("confirmPwdField")));
        QVERIFY(Gui::typeInto(field, "secret1"));
        f->click(topmost("confirmPwdButton"));
        // The local password still lifts the veil, but the grid has no words, and no toast is
        // raised.
        QTRY_VERIFY(!in(view, "mnemonicVeil")->isVisible());
        QVERIFY(Gui::waitSettled(f->window.get()));
        QCOMPARE(f->findAll("chipWord", view).size(), 0);
        QCOMPARE(OverlayPresenter::instance().toasts(), QVariantList());
    }

    // A keychain that refuses (a cancelled keyring prompt, a locked keyring) is told in a sentence
    // the user can act on, and the page stays for the next try, which works once it answers.
    void aRefusingKeychainIsTold() {
        // Creates an account while the secure store refuses. The keyring message is toasted and
        // the create page stays. Once the store works, the same button continues.
        Screens::offAll("account/OnboardingPage");
        f->click(in(page("onboardingPage"), "createAccountButton"));
        QQuickItem* create = page("createAccountPage");
        QVERIFY(Gui::typeInto(in(create, "passwordEntry"), "secret1"));
        QVERIFY(Gui::typeInto(in(create, "confirmationEntry"), "secret1"));
        a->secure->failing = true;
        f->click(in(create, "continueButton"));
        QTRY_VERIFY(!OverlayPresenter::instance().toasts().isEmpty());
        QCOMPARE(
            OverlayPresenter::instance().toasts().last().toMap().value("text").toString(),
            "Plovera cannot reach the system keyring, which keeps this device's keys. Unlock or allow the "
            "keyring, then try again.");
        // The create page is still the visible one after the refusal.
        QCOMPARE(topmost("createAccountPage"), create);

        a->secure->failing = false;
        f->click(in(create, "continueButton"));
        // Waits for the backup page to appear on the retry.
        page("backUpAccountPage");
        QCOMPARE(a->storedPassword(), "secret1");
    }

    // The change on the phone page, then the mnemonic viewer from the account page: the words are
    // there under the new password.
    void passwordChangePage() {
        // Changes the password on the local-password page, then opens the viewer from the account
        // page with the new password.
        a->setPassword("secret1");
        a->importAccount("secret1");
        QVERIFY(Navigator::instance().toNamed("/user_account"));
        QQuickItem* account = page("userAccountView");
        f->click(in(account, "passwordRow"));
        QQuickItem* view = page("localPwdView");
        QVERIFY(Gui::typeInto(in(view, "oldPasswordEntry"), "secret1"));
        // The new password has leading and trailing spaces, and the stored password is checked to
        // keep them unchanged.
        QVERIFY(Gui::typeInto(in(view, "newPasswordEntry"), "  next-pw  "));
        QVERIFY(Gui::typeInto(in(view, "confirmPasswordEntry"), "  next-pw  "));
        f->click(in(view, "resetButton"));
        // A successful change returns to the account page.
        QTRY_COMPARE(Navigator::instance().currentRoute(), "/user_account");
        QCOMPARE(a->storedPassword(), "  next-pw  ");

        account = page("userAccountView");
        f->click(in(account, "mnemonicRow"));
        QQuickItem* viewer = page("backupView");
        showWords(viewer, "  next-pw  ");
        // The viewer shows the mnemonic's words in order under the new password.
        QCOMPARE(wordsOn(viewer), QString::fromLatin1(kMnemonic).split(' '));
    }

    // Nothing of the words reaches the screen or the accessibility tree before the password: the
    // pages of two accounts whose words differ are the same picture, and the veil covers all the
    // chips, for 12 and 24 words in both themes. After the password each page shows its words.
    void mnemonicViewerDrawsNoWordBeforeThePassword_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("dark");
        QTest::newRow("12 words, light") << 12 << false;
        QTest::newRow("12 words, dark") << 12 << true;
        QTest::newRow("24 words, light") << 24 << false;
        QTest::newRow("24 words, dark") << 24 << true;
    }
    // Runs two accounts with fresh words each. Before the password, the pages of both must be
    // pixel-identical and hold no word in items or accessibility. After it, each shows its own
    // words.
    void mnemonicViewerDrawsNoWordBeforeThePassword() {
        QFETCH(int, count);
        QFETCH(bool, dark);
        QImage veiled[2];
        QImage shown[2];
        for (int i = 0; i < 2; ++i) {
            // A full teardown and setup per account, so the second account starts from a fresh
            // window and store.
            cleanup();
            init();
            // The theme is set after `init`, because `init` sets it back to light.
            AppTheme::instance().setDark(dark);
            // Freshly generated words for each account. The later check that the two shown
            // pictures differ depends on the two lists differing.
            const QStringList words = Bip39::generate(count);
            a->setPassword("secret1");
            a->importAccount("secret1", words.join(' '));
            QVERIFY(Navigator::instance().toNamed("/backup", {{"password", "secret1"}}));
            QQuickItem* view = page("backupView");
            QQuickItem* placeholders = in(view, "veilPlaceholders");
            QVERIFY(placeholders);
            QTRY_COMPARE(f->findAll("chipIndex", placeholders).size(), count);
            QQuickItem* veil = in(view, "mnemonicVeil");
            QVERIFY(veil->isVisible());
            // The veil must be at least as tall as the placeholder chips, so every placeholder is
            // covered.
            QVERIFY(veil->height() >= placeholders->height());
            QVERIFY(!in(view, "backupWordsGrid")->isVisible());
            // No word of this account appears anywhere before the password.
            QCOMPARE(wordsIn(*f, words), QStringList());
            settledGrab(*f, &veiled[i]);

            showWords(view, "secret1");
            QCOMPARE(wordsOn(view), words);
            QStringList distinct = words;
            distinct.removeDuplicates();
            // After the password every word appears. A generated list can repeat a word, which
            // `wordsIn` reports once, so the list is compared with its duplicates removed.
            QCOMPARE(wordsIn(*f, words), distinct);
            settledGrab(*f, &shown[i]);
        }
        // The veiled pictures of two different accounts are identical, so nothing of the words
        // leaks into the drawing.
        QCOMPARE(veiled[0], veiled[1]);
        QVERIFY(shown[0] != shown[1]);
        QVERIFY(shown[0] != veiled[0]);
    }

    // ---- the widget mends

    void textFieldHintWrapsAndCursorIsAccent() {
        // A standalone text field with a long hint in a 300-wide field.
        QmlFixture w;
        w.load("CustomTextField { width: 300; hintText: 'Enter mnemonics, for example: apple, river, ocean, "
               "garden, "
               "silver, window, orange, planet, coffee, forest, yellow' }");
        w.window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
        QQuickItem* hint = w.find("hintText");
        // The hint wraps onto two to four lines and is not truncated.
        QVERIFY(hint->property("lineCount").toInt() > 1);
        QVERIFY(hint->property("lineCount").toInt() <= 4);
        QVERIFY(!hint->property("truncated").toBool());
        // Clicking the text area focuses it, and then the cursor appears in the fixed accent
        // colour.
        w.click(w.find("textArea"));
        QQuickItem* cursor = nullptr;
        QTRY_VERIFY((cursor = w.find("textCursor")) && cursor->isVisible());
        QCOMPARE(cursor->property("color").value<QColor>(), QColor(0x6F, 0x7D, 0xFF));
    }

    // A clip rectangle with a radius of 12 at (20, 20), 200 by 120, filled red, in a 240 by 160
    // window. The straight edges stay red, the corners are cut, and the corner edge is
    // anti-aliased.
    void topClipRectRoundsItsChildren() {
        QmlFixture w;
        w.load("TopClipRect { x: 20; y: 20; width: 200; height: 120; radius: 12\n"
               " Rectangle { anchors.fill: parent; color: 'red' } }",
               240, 160);
        QVERIFY(Gui::waitSettled(w.window.get()));
        const QImage image = w.window->grabWindow();
        const qreal dpr = image.devicePixelRatio();
        // Logical coordinates are scaled by the grab's device pixel ratio before a pixel is read.
        auto at = [&](int x, int y) { return image.pixelColor(int(x * dpr), int(y * dpr)); };
        // The content is red (green 0); the window behind it is light (green above 200).
        QCOMPARE(at(120, 80), QColor(Qt::red));
        // (20, 20) and (219, 139) are the outermost top-left and bottom-right pixels of the
        // rectangle. Both lie outside a rounding of radius 12, so they show the window behind.
        QVERIFY(at(20, 20).green() > 200); // the corner is cut away
        QVERIFY(at(219, 139).green() > 200);
        // (20, 80) is on the left edge halfway down, away from any corner, so it stays fully red.
        QCOMPARE(at(20, 80).green(), 0); // the straight edge is not
        // Along the corner's diagonal the edge passes through blended (anti-aliased) pixels.
        bool blended = false;
        // Steps (20, 20) to (31, 31) along the diagonal. Somewhere along it the rounding edge must
        // give a green between 10 and 200, a partly covered pixel.
        for (int d = 0; d < 12; ++d) {
            const int g = at(20 + d, 20 + d).green();
            blended = blended || (g > 10 && g < 200);
        }
        QVERIFY(blended);
    }
};

PLOVERA_TEST_GUI_MAIN(TestAccountPages)
#include "test_account_pages.moc"
