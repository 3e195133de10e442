// Renders the widgets, the loading overlay, a sheet, the desktop frame and every account page in
// both themes and both languages to PNG files under the build tree, for a person to look at. Each
// picture is taken once its screen is shown and stands still, and checks what a person sees first:
// the screen's own items are there and no text on it is a translation key left untranslated.
#include "account_fixture.h"
#include "app/base/platform/os_kind.h"
#include "app/core/languages/i18n_translations.h"
#include "app/core/languages/translations.h"
#include "app/core/theme/app_theme.h"
#include "app/modules/screen_support.h"
#include "app/ui/desktop_tab_controller.h"
#include "app/ui/overlay_presenter.h"
#include "app/ui/window_control.h"
#include "item_wait.h"
#include "qml_fixture.h"
#include "test_env.h"

#include <QDir>
#include <QPainter>

namespace {

// Every window call is ignored, so the desktop frame's title bar buttons and sizing calls leave
// the test window as it was.
struct NoWindowControl : WindowControl {
    void startMove(QWindow*) override {}
    void minimize(QWindow*) override {}
    void toggleMaximized(QWindow*) override {}
    void close(QWindow*) override {}
    void setMinimumSize(QWindow*, QSize) override {}
    void resize(QWindow*, QSize) override {}
    void show(QWindow*) override {}
    void center(QWindow*) override {}
};

// A sample of each custom widget in one scrolling column, with texts given as translation keys
// through qsTr so the key check in shoot covers them. The confirm view calls model.pick for
// indexes 0 to 3 on completion, so its filled state is pictured.
const QByteArray kWidgets = R"(
Flickable { anchors.fill: parent; contentHeight: col.height
Column { id: col; width: parent.width; spacing: 14; padding: 0
  CustomAppbar { width: parent.width; title: qsTr("account") }
  CustomBackButton { title: qsTr("login_backup_title") }
  Item { width: 1; height: 4 }
  Column { x: 24; width: parent.width - 48; spacing: 12
    CustomElevatedButton { text: qsTr("continue"); pressHandler: function() {} }
    CustomElevatedButton { text: qsTr("login_try_again") }
    CustomElevatedButton { text: qsTr("button_cancel"); fontSize: 14; backgroundColor: "#9E66FF"; pressHandler: function() {} }
    CustomTextField { hintText: qsTr("login_mnemonics_hint") }
    Row { spacing: 12
      SelectWidget { width: 150; items: [{title: "English", value: "en"}]; value: "fr" }
      ShowSelectWidget { width: 150; items: [{title: "English", value: "en"}]; value: "en" } }
    InfoCards { texts: [qsTr("set_logout_tip"), qsTr("account_backup_tip")] }
    CustomWarningBox { text: qsTr("account_not_ask_tip") }
    CosmosMnemonicWordsGrids { words: ["abandon","ability","able","about","above","absent","absorb","abstract","absurd","abuse","access","accident"] }
    CosmosMnemonicConfirmViews { id: confirm; words: ["echo","apple","river","echo"]; wrongOrderText: "Invalid order"
      Component.onCompleted: { for (var i = 0; i < 4; ++i) model.pick(i) } }
  }
}}
)";

// Every item of the window, popups included.
QList<QQuickItem*> allItems(QmlFixture& f) {
    QList<QQuickItem*> out;
    // The content item's parent is the window's root item, which also holds popups, so the walk
    // starts there. The content item is used only when it has no parent.
    QQuickItem* root = f.window->contentItem()->parentItem();
    // Depth-first walk that lists each item before its children.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        out << item;
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(root ? root : f.window->contentItem());
    return out;
}

// The visible texts of the window that are translation keys shown as they are (a key whose
// translation differs from the key itself).
QStringList untranslatedKeys(QmlFixture& f) {
    // The key list is read once and reused for every check.
    static const QStringList keys = I18nTranslations::keys();
    QStringList found;
    for (QQuickItem* item : allItems(f)) {
        // Hidden or fully transparent items are skipped, since no one sees their text.
        if (!item->isVisible() || item->opacity() <= 0)
            continue;
        const QVariant text = item->property("text");
        // Only a string-valued text property counts. An item without that property, or with
        // another type, is passed over.
        if (text.metaType() != QMetaType::fromType<QString>())
            continue;
        const QString t = text.toString();
        if (keys.contains(t) && Translations::text(t) != t)
            found << t;
    }
    return found;
}

// Several items can share an object name, some of them hidden, so this returns the first visible
// one or null.
QQuickItem* shown(QmlFixture& f, const QString& name) {
    for (QQuickItem* item : f.findAll(name))
        if (item->isVisible())
            return item;
    return nullptr;
}

// Waits until the item named `name` is shown, then clicks it.
void clickShown(QmlFixture& f, const QString& name) {
    QQuickItem* item = nullptr;
    // The assignment inside the condition keeps the found item for the click, and a timeout fails
    // the test with the name.
    QVERIFY2(TestWait::until([&] { return (item = shown(f, name)) != nullptr; }), qPrintable(name));
    // The item must stop moving, for example after an opening animation, so the click lands where
    // it is drawn.
    waitStill(item);
    f.click(item);
}

} // namespace

class TestScreenshots : public QObject {
    Q_OBJECT
    QDir out{QStringLiteral(PLOVERA_SCREENSHOT_DIR)};

    // Waits until the item named `ready` is shown and stands still, checks that no text on screen is
    // an untranslated key, and saves the picture.
    void shoot(QmlFixture& f, const QString& name, const QString& ready) {
        QQuickItem* item = nullptr;
        QVERIFY2(TestWait::until([&] { return (item = shown(f, ready)) != nullptr; }),
                 qPrintable(name + ": " + ready + " is not shown"));
        waitStill(item);
        // The expected empty list makes a failure print the keys that were found on screen.
        QCOMPARE(untranslatedKeys(f), QStringList());
        saveShot(f, out.filePath(name + ".png"));
    }

private slots:
    void initTestCase() {
        // Creates the output directory if it does not exist yet.
        out.mkpath(".");
        // Every picture is taken as on Android, whose colours and fonts the theme then uses.
        Os::setCurrent(OsKind::Android);
        WindowFrame::setControl(std::make_shared<NoWindowControl>());
        // Installed once for all rows, since the toast, the loading overlay and the sheets are
        // shown through it.
        OverlayPresenter::install();
    }

private:
    // Every account page in a phone window, in the variant's theme and language.
    void shootPages(const QString& suffix) {
        AccountFixture a;
        // The same password is set and then used to import, so the account pages have an account
        // to show.
        a.setPassword("secret1");
        a.importAccount("secret1");
        // Network preparation fails at registerUserDevice with this text, which the prepare_failed
        // picture shows in its resultText.
        auto steps = std::make_shared<FakeSteps>();
        steps->failAt = "registerUserDevice";
        steps->failText = "register device failed";
        NetworkPreparationSteps::setCurrent(steps);
        QmlFixture f;
        // Phone size, 375 by 812, the same size the contact sheet lays out.
        f.load("Shell { anchors.fill: parent }", 375, 812);
        struct Shot {
            QString name;
            std::function<void()> open;
            // The item that shows the page is ready for its picture.
            QString ready;
            std::function<void(QmlFixture&)> then;
        };
        // Both openers clear the stack first, plain by page path through Screens and route by
        // route name, so each picture starts from a single page.
        auto plain = [](const QString& path, QVariantMap props = {}) {
            return [path, props] { Screens::offAll(path, props); };
        };
        auto route = [](const QString& name, QVariantMap args = {}) {
            return [name, args] { Navigator::instance().offAllNamed(name, args); };
        };
        auto clickNamed = [](const QString& name) {
            return [name](QmlFixture& fx) { clickShown(fx, name); };
        };
        const QVariantMap mnemonic{{"mnemonic", QString(kMnemonic)}};
        const QList<Shot> shots = {
            {"onboarding", plain("account/OnboardingPage"), "onboardingPage", {}},
            {"create_account", plain("account/CreateAccountPage"), "createAccountPage", {}},
            {"backup_hidden", plain("account/BackUpAccountPage", mnemonic), "revealBox", {}},
            {"backup_revealed", plain("account/BackUpAccountPage", mnemonic), "backupWordsGrid",
             clickNamed("revealArea")},
            {"repeat", plain("account/RepeatMnemonicPage", mnemonic), "createButton",
             [](QmlFixture& fx) {
                 QQuickItem* confirm = nullptr;
                 QVERIFY(TestWait::until([&] { return (confirm = shown(fx, "repeatConfirm")) != nullptr; }));
                 // Picks the twelve offered words one at a time, waiting for the selection to grow
                 // by one after each click so the next click sees the updated list.
                 for (int i = 0; i < 12; ++i) {
                     clickShown(fx, "available:" + QString::number(i));
                     QVERIFY(TestWait::until(
                         [&] { return confirm->property("selection").toStringList().size() == i + 1; }));
                 }
             }},
            {"recover", plain("account/RecoverAccountPage"), "recoverAccountPage", {}},
            {"import", plain("account/ImportAccountPage"), "importAccountPage", {}},
            {"import_invalid", plain("account/ImportAccountPage"), "mnemonicWarning",
             [](QmlFixture& fx) {
                 clickShown(fx, "textArea");
                 // Types two words key by key, fewer than a phrase needs, so the page shows its
                 // mnemonic warning.
                 for (char c : QByteArray("abandon ability"))
                     QTest::keyClick(fx.window.get(), c);
             }},
            {"set_pwd", plain("account/SetPwdPage", mnemonic), "setPwdPage", {}},
            {"success", plain("account/CreateSuccessPage", mnemonic), "successAddress", {}},
            {"prepare_failed", plain("account/CreateBlockchainPage", mnemonic), "resultText", {}},
            {"login", plain("account/LoginPage"), "loginPage", {}},
            {"passcode", plain("account/PasswordPromptPage", {{"setUp", true}}), "passcodeDots",
             [](QmlFixture& fx) {
                 // Presses three digits, so the passcode dots show a partly entered code.
                 for (const char* k : {"key:1", "key:2", "key:3"})
                     clickShown(fx, k);
             }},
            {"user_account", route("/user_account"), "userAccountView", {}},
            {"logout_sheet", route("/user_account"), "logoutConfirm", clickNamed("logoutButton")},
            {"mnemonic_viewer", route("/backup", {{"password", "secret1"}}), "backupView", {}},
            {"mnemonic_confirm_sheet", route("/backup", {{"password", "secret1"}}), "confirmPwdButton",
             clickNamed("showMnemonicButton")},
            {"local_pwd", route("/local_pwd"), "localPwdView", {}},
        };
        // For each page: open it, run its action if it has one, take the picture, and record its
        // name for the contact sheets. The overlay is reset so a sheet or toast does not carry
        // over into the next picture.
        for (const Shot& shot : shots) {
            shot.open();
            if (shot.then)
                shot.then(f);
            shoot(f, "page_" + shot.name + "_" + suffix, shot.ready);
            pageNames.insert(shot.name);
            OverlayPresenter::instance().reset();
        }
    }

    QSet<QString> pageNames;

private slots:
    void render_data() { addLookRows(); }
    void render() {
        // applyLook sets the row's theme and language and returns its suffix, which names the
        // files, for example light_en.
        const QString suffix = applyLook();
        {
            QmlFixture f;
            // The wrapping Item is named widgets, the name shoot waits for.
            f.load("Item { objectName: 'widgets'; anchors.fill: parent\n" + kWidgets + "}", 400, 1000);
            shoot(f, "widgets_" + suffix, "widgets");
        }
        {
            QmlFixture f;
            f.load("CustomAppbar { title: qsTr('home_diagnosis') }\nToastLayer {}\nLoadingOverlay {}");
            OverlayPresenter::instance().showToast(Translations::text("login_copied"));
            // The result of showLoading is kept until the block ends, and shoot waits for
            // loadingMessage before the picture.
            auto dismiss = showLoading();
            shoot(f, "overlay_" + suffix, "loadingMessage");
            OverlayPresenter::instance().reset();
        }
        {
            QmlFixture f;
            f.load("BottomSheet { id: s; Column { x: 24; width: parent.width - 48; spacing: 16\n"
                   " AppText { text: qsTr('button_logout'); textStyle: AppTheme.headlineLarge }\n"
                   " InfoCards { texts: [qsTr('set_logout_tip')] }\n"
                   " CustomElevatedButton { objectName: 'sheetButton'; text: qsTr('button_confirm');"
                   " pressHandler: function() {} } } }\n"
                   "Component.onCompleted: s.open()");
            shoot(f, "sheet_" + suffix, "sheetButton");
        }
        {
            // Gives the desktop page an address to display in the picture.
            DesktopTabController::instance().setWalletAddress("tev1qypqxpq9qcrsszg2pvxq6rs0zqg3yyc5lzv7xu");
            QmlFixture f;
            // A frameless window, as start-up makes it on Windows and macOS: the frame draws its title bar.
            f.load("flags: Qt.Window | Qt.FramelessWindowHint\nDesktopTabPage { anchors.fill: parent }", 800,
                   600);
            shoot(f, "desktop_frame_" + suffix, "windowTitleBar");
        }
        shootPages(suffix);
    }

    // One picture per page with its four variants side by side, for looking at them together.
    void cleanupTestCase() {
        const QStringList variants{"light_en", "dark_en", "light_zh", "dark_zh"};
        for (const QString& name : pageNames) {
            // Four variants side by side at 375 by 812 each. Gray shows where a variant's picture
            // is missing.
            QImage sheet(4 * 375, 812, QImage::Format_ARGB32);
            sheet.fill(Qt::gray);
            QPainter p(&sheet);
            for (int i = 0; i < variants.size(); ++i) {
                QImage shot(out.filePath("page_" + name + "_" + variants[i] + ".png"));
                if (!shot.isNull())
                    p.drawImage(QRect(i * 375, 0, 375, 812), shot);
            }
            p.end();
            // Halved to 750 by 406 so the sheet stays small.
            sheet.scaled(sheet.width() / 2, sheet.height() / 2, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                .save(out.filePath("contact_" + name + ".png"));
        }
    }
};

PLOVERA_TEST_GUI_MAIN(TestScreenshots)
#include "test_screenshots.moc"
