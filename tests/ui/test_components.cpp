/*
 * Exercises the app's QML components under a fake clock and a recording window control, one Qt
 * Test slot per behaviour. Before every test, init installs a fresh FakeClock and
 * RecordingWindowControl, resets the overlay presenter, and restores English (US) and the light
 * theme. Each test loads a QML snippet through QmlFixture, drives it with clicks, keys and clock
 * advances, and checks properties, visible text or grabbed pixels. Data-driven tests pair a _data
 * slot that adds rows with a test that reads the columns through QFETCH. Singletons such as
 * DesktopTabController, Navigator, Translations and the current OS outlive a test, so tests that
 * change them set them back at the end.
 */
#include "app/base/platform/os_kind.h"
#include "app/base/platform/platform.h"
#include "app/core/languages/translations.h"
#include "app/core/theme/app_theme.h"
#include "app/routes/app_pages.h"
#include "app/routes/navigator.h"
#include "app/ui/desktop_tab_controller.h"
#include "app/ui/overlay_presenter.h"
#include "app/ui/prefetched_image_provider.h"
#include "app/ui/window_control.h"
#include "fake_clock.h"
#include "qml_fixture.h"
#include "test_env.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlProperty>

namespace {

// Each override only appends a tag to calls, and the two size setters also keep the last size
// passed, so a test can see which window operations the frame requested and in what order without
// a real window being moved.
struct RecordingWindowControl : WindowControl {
    // Nothing clears this list during a test, so order checks such as the first three entries
    // include everything the frame did while loading.
    QStringList calls;
    // Both stay default-constructed, invalid QSize values until setMinimumSize or resize is
    // called.
    QSize minimum, size;
    void startMove(QWindow*) override { calls << "move"; }
    void minimize(QWindow*) override { calls << "minimize"; }
    void toggleMaximized(QWindow*) override { calls << "toggle"; }
    void close(QWindow*) override { calls << "close"; }
    void setMinimumSize(QWindow*, QSize s) override {
        minimum = s;
        calls << "minimum";
    }
    void resize(QWindow*, QSize s) override {
        size = s;
        calls << "resize";
    }
    void show(QWindow*) override { calls << "show"; }
    void center(QWindow*) override { calls << "center"; }
};

} // namespace

// Qt Test runs the private slots in declaration order and calls init before each one; a slot
// ending in _data only supplies rows to the slot of the same name without it.
class TestComponents : public QObject {
    Q_OBJECT
    std::shared_ptr<FakeClock> clock;
    // The same object is handed to WindowFrame in init, so the test reads exactly the calls the
    // QML frame made.
    std::shared_ptr<RecordingWindowControl> frame;

private slots:
    // Replacing the clock and recorder on every run keeps timers and recorded calls from leaking
    // between tests; install comes before the reset, so the presenter is present before its state
    // is cleared.
    void init() {
        clock = std::make_shared<FakeClock>();
        Platform::setClock(clock);
        frame = std::make_shared<RecordingWindowControl>();
        WindowFrame::setControl(frame);
        OverlayPresenter::install();
        OverlayPresenter::instance().reset();
        Translations::instance().updateLocale("en", "US");
        AppTheme::instance().setDark(false);
    }

    // Timing per toast: "first" is shown at 0 and "second" at 1000; at 2500 only "second" is left,
    // and at 3500 neither is. So a toast lives more than 1500 ms and at most 2500 ms, counted from
    // its own start.
    void toastsShowNonEmptyTextsForTheirTime() {
        QmlFixture f;
        f.load("ToastLayer {}");
        auto& o = OverlayPresenter::instance();
        // An empty text is dropped instead of being queued, so the count is still zero.
        o.showToast("");
        QCOMPARE(o.toasts().size(), 0);
        o.showToast("first");
        clock->advance(1000);
        o.showToast("second"); // does not dismiss the first
        // QTRY is needed because the QML layer picks up the presenter's list through the event
        // loop, not synchronously.
        QTRY_COMPARE(f.findAll("toast").size(), 2);
        clock->advance(1500);
        QCOMPARE(o.toasts().size(), 1);
        QCOMPARE(o.toasts().first().toMap().value("text").toString(), "second");
        clock->advance(1000);
        QCOMPARE(o.toasts().size(), 0);
    }

    // dismissAt is the clock time at which the dismiss callback runs, with -1 meaning it never
    // runs; closedAt is the exact millisecond at which the overlay must be hidden.
    void loadingOverlayTiming_data() {
        QTest::addColumn<int>("dismissAt");
        QTest::addColumn<int>("closedAt");
        QTest::newRow("early dismiss waits for the minimum") << 200 << 1000;
        QTest::newRow("late dismiss closes at once") << 5000 << 5000;
        QTest::newRow("nobody dismisses") << -1 << 60000;
    }
    // The check pins the close time to the millisecond: it advances to one ms before closedAt and
    // expects the overlay to be visible, then advances one more ms and expects it hidden. For the
    // early row, now is 200, so it advances 799 to 999 and then 1 to 1000.
    void loadingOverlayTiming() {
        QFETCH(int, dismissAt);
        QFETCH(int, closedAt);
        auto& o = OverlayPresenter::instance();
        // The value returned by showLoading is the callable that dismisses this loading request.
        auto dismiss = showLoading();
        QVERIFY(o.loadingVisible());
        QCOMPARE(o.loadingMessage(), "loading...");
        if (dismissAt >= 0) {
            clock->advance(dismissAt);
            dismiss();
        }
        // In the late row the clock already stands at 5000 after dismissing, so the overlay must
        // be gone at once, with no minimum wait.
        if (closedAt == clock->nowMs()) {
            QVERIFY(!o.loadingVisible());
            return;
        }
        clock->advance(closedAt - clock->nowMs() - 1);
        QVERIFY(o.loadingVisible());
        clock->advance(1);
        QVERIFY(!o.loadingVisible());
    }

    // A button under the overlay counts taps. A tap counts before loading, is swallowed while the
    // overlay shows, and counts again after it hides.
    void loadingOverlayBlocksInput() {
        QmlFixture f;
        f.load("property int taps: 0\n"
               "CustomElevatedButton { objectName: 'under'; y: 100; text: 'x'; pressHandler: function() { "
               "taps++ } }\n"
               "LoadingOverlay {}");
        auto* under = f.find("under");
        f.click(under);
        QCOMPARE(f.window->property("taps").toInt(), 1);
        auto dismiss = showLoading();
        QTRY_VERIFY(f.find("loadingOverlay")->isVisible());
        QCOMPARE(textOf(f.find("loadingMessage")), "loading...");
        f.click(under);
        QCOMPARE(f.window->property("taps").toInt(), 1);
        // Advancing to 1000 reaches the minimum display time, so the following dismiss hides the
        // overlay at once.
        clock->advance(1000);
        dismiss();
        QTRY_VERIFY(!f.find("loadingOverlay")->isVisible());
        f.click(under);
        QCOMPARE(f.window->property("taps").toInt(), 2);
    }

    // Toasts and the loading box stand above an open bottom sheet: the toast is drawn over the sheet,
    // and while loading shows, the sheet's own button takes no tap.
    // Toasts and the loading box stand above whatever pop-up is open: a sheet that cannot be
    // dismissed, a modal card like the desktop's password change, the home's drawer.
    void toastsAndLoadingStandAboveSheets_data() {
        // Each row is QML source placed after a Shell; every popup has objectName 'sheet' and
        // holds the same counting button.
        QTest::addColumn<QByteArray>("popup");
        // The button increments the window's taps, so the test can tell whether a tap reached the
        // popup.
        const QByteArray button = "CustomElevatedButton { objectName: 'inSheet'; y: 200; text: 'x'; "
                                  "pressHandler: function() { taps++ } }";
        QTest::newRow("bottom sheet") << ("BottomSheet { objectName: 'sheet'; isDismissible: false\n"
                                          "  Rectangle { width: parent ? parent.width : 400; height: 500; "
                                          "color: 'white'\n    " +
                                          button + " } }");
        QTest::newRow("modal card") << ("Popup { objectName: 'sheet'; parent: Overlay.overlay; modal: true\n"
                                        "  closePolicy: Popup.NoAutoClose; anchors.centerIn: parent\n"
                                        "  width: 384; height: 410\n  " +
                                        button + " }");
        QTest::newRow("drawer") << ("Drawer { objectName: 'sheet'; width: 300; height: parent.height\n  " +
                                    button + " }");
    }
    // The test taps the button once to prove it works while the popup is open. It then checks that
    // a toast is painted over the popup, and that the loading overlay swallows the same tap until
    // it is dismissed.
    void toastsAndLoadingStandAboveSheets() {
        QFETCH(QByteArray, popup);
        QmlFixture f;
        f.load("property int taps: 0\nShell { anchors.fill: parent }\n" + popup);
        QObject* sheet = f.window->findChild<QObject*>("sheet");
        QVERIFY(sheet);
        QMetaObject::invokeMethod(sheet, "open");
        // Waiting for the popup to finish opening makes sure the button is laid out before it is
        // clicked.
        QVERIFY(Gui::waitOpen(sheet));
        auto* inSheet = f.find("inSheet");
        f.click(inSheet);
        QCOMPARE(f.window->property("taps").toInt(), 1);

        OverlayPresenter::instance().showToast("Copied to clipboard!");
        QTRY_VERIFY(f.find("toast") && f.find("toast")->opacity() == 1.0);
        auto* toast = f.find("toast");
        QVERIFY(Gui::waitStill(toast)); // the toast column takes its place as the toast grows
        // The pixel 6 px in from the toast's left edge, at half its height, is read from a window
        // grab; finding the theme's primary colour there shows the toast is drawn above the popup.
        const QPoint centre = toast->mapToScene(QPointF(6, toast->height() / 2)).toPoint();
        QTRY_COMPARE(f.window->grabWindow().pixelColor(centre), AppTheme::instance().primaryColor());
        // The toast was shown at 0 and lives at most 2500 ms, so at 3000 it has gone before the
        // loading overlay appears.
        clock->advance(3000);

        auto dismiss = showLoading();
        QTRY_VERIFY(f.find("loadingOverlay")->isVisible());
        f.click(inSheet);
        QCOMPARE(f.window->property("taps").toInt(), 1);
        // As in loadingOverlayTiming, reaching 1000 ms lets the dismiss close the overlay at once.
        clock->advance(1000);
        dismiss();
        QTRY_VERIFY(!f.find("loadingOverlay")->isVisible());
        f.click(inSheet);
        QCOMPARE(f.window->property("taps").toInt(), 2);
    }

    // dismissible becomes the sheet's isDismissible; closesOnBarrier says whether a click on the
    // barrier must close it.
    void sheetBarrierRules_data() {
        QTest::addColumn<bool>("dismissible");
        QTest::addColumn<bool>("closesOnBarrier");
        QTest::newRow("logout-like closes from its barrier") << true << true;
        QTest::newRow("password sheet stays") << false << false;
    }
    void sheetBarrierRules() {
        QFETCH(bool, dismissible);
        QFETCH(bool, closesOnBarrier);
        AnimationsOn motion; // the sheet slides in and out
        QmlFixture f;
        f.load(QByteArray("BottomSheet { id: s; objectName: 'sheet'; isDismissible: ") +
               (dismissible ? "true" : "false") + "; Rectangle { width: 100; height: 120 } }");
        QObject* sheet = f.window->findChild<QObject*>("sheet");
        QVERIFY(sheet);
        QMetaObject::invokeMethod(sheet, "open");
        QVERIFY(Gui::waitOpen(sheet));
        // Once fully open, slide has reached 1.0, and it returns to 0.0 after a close.
        QCOMPARE(sheet->property("slide").toReal(), 1.0);
        auto* barrier = f.find("sheetBarrier");
        QVERIFY(barrier);
        // The barrier behind the sheet is black at 0.8 alpha.
        QCOMPARE(barrier->property("color").value<QColor>(), QColor::fromRgbF(0, 0, 0, 0.8f));
        // The click at (200, 50) is meant to land on the barrier, not on the 120 px high sheet
        // content.
        QTest::mouseClick(f.window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 50));
        if (closesOnBarrier) {
            QVERIFY(Gui::waitClosed(sheet));
            QCOMPARE(sheet->property("slide").toReal(), 0.0);
        } else {
            // A closing sheet leaves "opened" at once; one that stays open never does.
            QVERIFY(Gui::frames(f.window.get(), 2));
            QVERIFY(Gui::popupOpen(sheet));
        }
    }

    // A button with a null pressHandler is 45 px high, drawn with alpha below 0.6, and ignores
    // clicks. Writing a function into the window's handler property updates the binding, so the
    // button turns opaque and counts taps.
    void buttonWithoutHandlerIsDisabled() {
        QmlFixture f;
        f.load("property int taps: 0\nproperty var handler: null\n"
               "CustomElevatedButton { objectName: 'b'; text: 'Go'; pressHandler: handler }");
        auto* b = f.find("b");
        QCOMPARE(b->height(), 45.0);
        QVERIFY(b->property("color").value<QColor>().alphaF() < 0.6);
        f.click(b);
        QCOMPARE(f.window->property("taps").toInt(), 0);
        f.engine.evaluate("0"); // no-op; the handler is set through the window below
        // The handler is a JavaScript closure over the window, built by calling a factory with the
        // window as its argument, so a press increments the window's own taps.
        QQmlProperty::write(f.window.get(), "handler",
                            f.engine.evaluate("(function(w) { return function() { w.taps++ } })")
                                .call({f.engine.toScriptValue(static_cast<QObject*>(f.window.get()))})
                                .toVariant());
        QTRY_COMPARE(b->property("color").value<QColor>().alphaF(), 1.0f);
        f.click(b);
        QCOMPARE(f.window->property("taps").toInt(), 1);
    }

    // The change handler rebuilds the array and reassigns it instead of pushing in place, so the
    // var property seen changes and each reported text can be read back.
    void textFieldClearReportsEmptyText() {
        QmlFixture f;
        f.load("property var seen: []\n"
               "CustomTextField { objectName: 'field'; width: 300; initialText: 'abandon ability'; hintText: "
               "'hint';"
               " changeHandler: function(t) { var s = seen.slice(); s.push(t); seen = s } }");
        auto* field = f.find("field");
        QVERIFY(field->property("hasText").toBool());
        auto* area = f.find("textArea");
        area->forceActiveFocus();
        // End moves the cursor past the initial text, so the typed 'x' is appended, giving
        // "abandon abilityx".
        QTest::keyClick(f.window.get(), Qt::Key_End);
        QTest::keyClick(f.window.get(), 'x');
        QCOMPARE(f.window->property("seen").toStringList().last(), "abandon abilityx");
        // Clearing must report an empty string through the change handler, not only empty the text
        // area, and the field must drop its hasText state.
        f.click(f.find("clearButton"));
        QCOMPARE(f.window->property("seen").toStringList().last(), "");
        QVERIFY(!field->property("hasText").toBool());
        QCOMPARE(area->property("text").toString(), "");
        // The field keeps at least 4 × 14 = 56 px of height after being cleared.
        QVERIFY(field->height() >= 4 * 14);
    }

    // The items list, shared by every row, holds two entries with value 'zh'. A SelectWidget shows
    // the title of the first matching item, or "Select" when nothing matches, while a
    // ShowSelectWidget shows an empty title when nothing matches.
    void selectorTitles_data() {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("title");
        QTest::newRow("select match") << QByteArray("SelectWidget") << QByteArray("'en'") << "English";
        QTest::newRow("select no match")
            << QByteArray("SelectWidget") << QByteArray("'fr'") << QString("Select");
        QTest::newRow("show no match") << QByteArray("ShowSelectWidget") << QByteArray("'fr'") << "";
        QTest::newRow("equal values take the first")
            << QByteArray("SelectWidget") << QByteArray("'zh'") << "A";
    }
    // The QML is built by joining the row's type name and value literal around the fixed items
    // list.
    void selectorTitles() {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, value);
        QFETCH(QString, title);
        QmlFixture f;
        f.load(type +
               " { objectName: 'sel'; items: [{title: 'A', value: 'zh'}, {title: 'B', value: 'zh'},"
               " {title: 'English', value: 'en'}]; value: " +
               value + " }");
        QCOMPARE(textOf(f.find("selectTitle")), title);
    }

    // A choice travels out through changeHandler into current, and value is bound to current. The
    // title therefore follows the owner's property, not just the click.
    void selectWidgetReportsChoiceAndFollowsOwner() {
        QmlFixture f;
        f.load("property var current: 'zh'\n"
               "SelectWidget { objectName: 'sel'; items: [{title: 'Chinese', value: 'zh'}, {title: "
               "'English', value: 'en'}];"
               " value: current; changeHandler: function(v) { current = v } }");
        f.click(f.find("selectBoxArea"));
        QQuickItem* entry = nullptr;
        // The entries only exist once the list has popped up, and the second QTRY waits until the
        // entry has a width, so the click lands on it.
        QTRY_VERIFY((entry = f.find("selectEntry1")));
        QTRY_VERIFY(entry->isVisible() && entry->width() > 0);
        f.click(entry);
        QCOMPARE(f.window->property("current").toString(), "en");
        QCOMPARE(textOf(f.find("selectTitle")), "English");
    }

    // The first grid numbers its twelve chips "1." to "12." and reports taps with a zero-based
    // index, so tapping a3 gives 2. The second grid has no tapCallback, so tapping z1 leaves
    // tapped at 2.
    void wordsGridNumbersAndTaps() {
        QmlFixture f;
        f.load("property int tapped: -1\n"
               "Column { width: 375\n"
               " CosmosMnemonicWordsGrids { objectName: 'tapGrid'; words: "
               "['a1','a2','a3','a4','a5','a6','a7','a8','a9','b1','b2','b3'];"
               "  tapCallback: function(i) { tapped = i } }\n"
               " CosmosMnemonicWordsGrids { objectName: 'still'; words: ['z1'] } }");
        auto* grid = f.find("tapGrid");
        // Limiting the search to tapGrid keeps the second grid's chip number out of the count of
        // 12.
        auto indexes = f.findAll("chipIndex", grid);
        QCOMPARE(indexes.size(), 12);
        QStringList numbers;
        for (auto* i : indexes)
            numbers << textOf(i);
        QVERIFY(numbers.contains("1.") && numbers.contains("12."));
        f.click(f.find("chip:a3", grid));
        QCOMPARE(f.window->property("tapped").toInt(), 2);
        f.click(f.find("chip:z1", f.find("still")));
        QCOMPARE(f.window->property("tapped").toInt(), 2);
    }

    // The expected order is echo, apple, echo. Picking echo, echo, apple reports that order, and
    // the view shows the wrong-order line. Removing the second pick leaves echo, apple, a correct
    // prefix, so the error disappears; picking echo again completes the correct sequence.
    void confirmViewPicksRemovesAndJudgesOrder() {
        QmlFixture f;
        f.load("property var reported: []\n"
               "CosmosMnemonicConfirmViews { objectName: 'confirm'; width: 375; words: ['echo', 'apple', "
               "'echo'];"
               " wrongOrderText: 'Invalid order'; changeCallback: function(s) { reported = s } }");
        auto* confirm = f.find("confirm");
        auto available = [&] { return f.find("availableWordsGrid"); };
        auto chipsOf = [&](QQuickItem* root) {
            return Gui::itemsWhere(
                f.window.get(), [](QQuickItem* i) { return i->objectName().startsWith("available:"); }, root);
        };
        // It returns the first chip for the word whose isUsed differs from usable, so
        // chipFor(word, true) gives a chip that is still free, or null when none is free.
        auto chipFor = [&](const QString& word, bool usable) -> QQuickItem* {
            for (auto* c : chipsOf(available())) {
                if (c->property("word").toString() != word)
                    continue;
                if (c->property("isUsed").toBool() != usable)
                    return c;
            }
            return nullptr;
        };
        // Pick "echo" once: exactly one of its two chips is used up.
        f.click(chipFor("echo", true));
        int usedEcho = 0;
        for (auto* c : chipsOf(available()))
            if (c->property("word") == "echo" && c->property("isUsed").toBool())
                ++usedEcho;
        QCOMPARE(usedEcho, 1);
        QVERIFY(chipFor("echo", true)); // the other one is still free
        f.click(chipFor("echo", true));
        f.click(chipFor("apple", true));
        QCOMPARE(f.window->property("reported").toStringList(), QStringList({"echo", "echo", "apple"}));
        QTRY_VERIFY(f.find("invalidOrderLine")->isVisible());
        QCOMPARE(textOf(f.find("invalidOrderText")), "Invalid order");
        // Remove the second entry: first and third stay in order, one "echo" chip is freed.
        auto* selectionGrid = f.find("selectionGrid");
        QQuickItem* second = nullptr;
        // The old chips are gone and the new ones laid out.
        QTRY_VERIFY([&] {
            second = nullptr;
            for (auto* c : f.findAll("chip:echo", selectionGrid))
                if (c->property("index").toInt() == 1 && c->isVisible())
                    second = c;
            return second != nullptr;
        }());
        f.click(second);
        QCOMPARE(f.window->property("reported").toStringList(), QStringList({"echo", "apple"}));
        QVERIFY(!f.find("invalidOrderLine")->isVisible());
        f.click(chipFor("echo", true));
        QCOMPARE(confirm->property("selection").toStringList(), QStringList({"echo", "apple", "echo"}));
        QVERIFY(!confirm->property("showInvalidOrderError").toBool());
    }

    // With showBack false, the arrow is hidden and the title sits at y 32. leftInset 20 moves the
    // other button's title to x 20.
    void backButtonWithoutBackTakesNoRoom() {
        QmlFixture f;
        f.load("CustomBackButton { objectName: 'hb'; title: 'Title'; showBack: false }\n"
               "CustomBackButton { objectName: 'sb'; y: 200; title: 'Title'; leftInset: 20 }");
        QVERIFY(!f.find("backArrow", f.find("hb"))->isVisible());
        QCOMPARE(f.find("backTitle", f.find("hb"))->y(), 32.0);
        QCOMPARE(f.find("backTitle", f.find("sb"))->x(), 20.0);
    }

    // The content is 140 × 80 and the anchor sits at x 330. The fully revealed menu must sit at
    // the left value of 300, y 39, and measure 90 × 48.
    void dropDownMenuStaysOnScreen() {
        AnimationsOn motion; // the menu is revealed by a size transition
        QmlFixture f;
        f.load(
            "DropDownMenuRoute { objectName: 'menu'; anchorRect: Qt.rect(330, 10, 24, 24); left: 400 - 100;"
            " Rectangle { width: 140; height: 80; color: 'red' } }");
        QObject* menu = f.window->findChild<QObject*>("menu");
        QMetaObject::invokeMethod(menu, "open");
        QVERIFY(Gui::waitOpen(menu));
        QCOMPARE(menu->property("reveal").toReal(), 1.0);
        QCOMPARE(menu->property("x").toReal(), 300.0);
        QCOMPARE(menu->property("y").toReal(), 39.0);
        QCOMPARE(menu->property("width").toReal(), 90.0);
        QCOMPARE(menu->property("height").toReal(), 48.0);
    }

    // Text bound through qsTr must change right after updateLocale, without reloading the QML;
    // both the plain Text and the appbar title are checked. The locale goes back to en/US because
    // Translations is shared.
    void languageSwitchRedrawsAtOnce() {
        QmlFixture f;
        f.load("Text { objectName: 't'; text: qsTr('home_connected') }\n"
               "CustomAppbar { objectName: 'bar'; y: 50; title: qsTr('language') }");
        QCOMPARE(textOf(f.find("t")), "Connected");
        Translations::instance().updateLocale("zh", "CN");
        QTRY_COMPARE(textOf(f.find("t")), QString::fromUtf8("已连接"));
        QCOMPARE(textOf(f.find("appbarTitle")), QString::fromUtf8("语言"));
        Translations::instance().updateLocale("en", "US");
        QTRY_COMPARE(textOf(f.find("t")), "Connected");
    }

    // The appbar colour is checked on Android, first light and then dark; refreshPlatform is
    // called after switching the OS so the theme reads it. resetCurrent restores the OS, and init
    // restores the light theme.
    void themeSwitchRecolours() {
        QmlFixture f;
        f.load("CustomAppbar { objectName: 'bar'; title: 'x' }");
        Os::setCurrent(OsKind::Android);
        AppTheme::instance().refreshPlatform();
        QCOMPARE(f.find("bar")->property("color").value<QColor>(), QColor(0xFFE9ECEF));
        AppTheme::instance().setDark(true);
        QCOMPARE(f.find("bar")->property("color").value<QColor>(), QColor(0xFF151515));
        Os::resetCurrent();
    }

    // The tab is set to 2 before loading, yet the page opens on 0, calls the open hook once, and
    // asks the frame for minimum size, resize and show, in that order, all at 800 × 600.
    void desktopFrameOpensOnHomeAndSizesWindow() {
        DesktopTabController::instance().selectIndex(2);
        int hooks = 0;
        DesktopTabController::setOpenHook([&hooks] { ++hooks; });
        DesktopTabController::instance().setWalletAddress("tev1qypqxpq9qcrsszg2pvxq6rs0zqg3yyc5lzv7xu");
        QmlFixture f;
        // A frameless window, as start-up makes it on Windows and macOS: the frame draws its title bar.
        f.load("flags: Qt.Window | Qt.FramelessWindowHint\nDesktopTabPage { anchors.fill: parent }", 800,
               600);
        QCOMPARE(DesktopTabController::instance().selectedIndex(), 0);
        QCOMPARE(hooks, 1);
        QCOMPARE(frame->minimum, QSize(800, 600));
        QCOMPARE(frame->size, QSize(800, 600));
        QCOMPARE(frame->calls.mid(0, 3), QStringList({"minimum", "resize", "show"}));
        QCOMPARE(textOf(f.find("sidebarLabel1")), "Services");
        QCOMPARE(f.find("sidebar")->width(), 200.0);

        DesktopTabController::instance().toServiceList();
        QCOMPARE(f.find("sidebarItem1")->property("selected").toBool(), true);
        // Index 5 has no page, so the frame shows its "Not found page" text.
        DesktopTabController::instance().selectIndex(5);
        QTRY_VERIFY(f.find("notFoundText"));
        QCOMPARE(textOf(f.find("notFoundText")), "Not found page");

        // The footer shows the first six and last four characters around "...". A click copies the
        // full address and queues the "Copied to clipboard!" toast.
        QCOMPARE(textOf(f.find("footerAddress")), "tev1qy...v7xu");
        f.click(f.find("footerAddress"));
        QCOMPARE(QGuiApplication::clipboard()->text(), "tev1qypqxpq9qcrsszg2pvxq6rs0zqg3yyc5lzv7xu");
        QCOMPARE(OverlayPresenter::instance().toasts().last().toMap().value("text").toString(),
                 "Copied to clipboard!");
        // A click at (180, 5) in the footer area selects tab 2.
        f.click(f.find("footerArea"), QPointF(180, 5));
        QCOMPARE(DesktopTabController::instance().selectedIndex(), 2);

        // The title-bar buttons and a double click on the drag area must reach the recorder as
        // minimize, close and toggle; the hook is cleared afterwards because the controller is
        // shared.
        f.click(f.find("minimizeButton"));
        f.click(f.find("closeButton"));
        QTest::mouseDClick(f.window.get(), Qt::LeftButton, Qt::NoModifier,
                           f.find("titleDragArea")->mapToScene(QPointF(100, 10)).toPoint());
        QVERIFY(frame->calls.contains("minimize"));
        QVERIFY(frame->calls.contains("close"));
        QVERIFY(frame->calls.contains("toggle"));
        DesktopTabController::setOpenHook({});
    }

    // The route table is cleared and given one /start route whose page is an empty data URL. A
    // push from QML must then show the pushed Component with its label, at depth 1.
    void shellFollowsNavigator() {
        AppPages::clear();
        Navigator::instance().reset();
        AppPages::add({"/start", [] { return QUrl("data:text/plain,"); }, {}});
        QmlFixture f;
        f.load("Shell { anchors.fill: parent }\n"
               "Component { id: plain; Rectangle { objectName: 'plainPage'; property string label } }\n"
               "function pushPlain() { Navigator.push(plain, { label: 'hi' }) }");
        QVERIFY(f.find("shell"));
        QMetaObject::invokeMethod(f.window.get(), "pushPlain");
        QTRY_VERIFY(f.find("plainPage"));
        QCOMPARE(f.find("plainPage")->property("label").toString(), "hi");
        QCOMPARE(Navigator::instance().depth(), 1);
        Navigator::instance().reset();
    }
    // A prefetched picture is the one the view would have decoded itself: fitted into the
    // requested box with its aspect ratio kept, or at its own size without a box.
    void prefetchedPicturesMatchTheirDecoding_data() {
        QTest::addColumn<QString>("asset");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("expected");
        // The logo decodes at 368 × 400. In an 80 × 80 box, height limits the fit: 80 × 368 / 400
        // = 73.6, kept as 73. In a 240 box, 220.8 is kept as 220. A missing file gives 0 × 0.
        QTest::newRow("logo in its box")
            << "assets/images/logo_plv_theme.png" << QSize(80, 80) << QSize(73, 80);
        QTest::newRow("logo at ratio 3")
            << "assets/images/logo_plv_theme.png" << QSize(240, 240) << QSize(220, 240);
        QTest::newRow("no box") << "assets/images/logo_plv_theme.png" << QSize() << QSize(368, 400);
        QTest::newRow("missing asset") << "assets/images/none.png" << QSize(80, 80) << QSize(0, 0);
    }
    // prefetch stores the image, the first requestImage returns it and reports its size, and the
    // second request decodes from scratch. Both results must match, and the pixel format is
    // checked only for non-empty images.
    void prefetchedPicturesMatchTheirDecoding() {
        QFETCH(QString, asset);
        QFETCH(QSize, box);
        QFETCH(QSize, expected);
        PrefetchedImageProvider provider;
        PrefetchedImageProvider::prefetch(asset, box);
        QSize size;
        const QImage prefetched = provider.requestImage(asset, &size, box);
        QCOMPARE(size, expected);
        QCOMPARE(prefetched.size(), expected);
        // The second request finds no prefetch and decodes: the same picture.
        const QImage decoded = provider.requestImage(asset, &size, box);
        QCOMPARE(decoded, prefetched);
        if (!expected.isEmpty())
            QCOMPARE(prefetched.format(), QImage::Format_ARGB32_Premultiplied);
    }
};

PLOVERA_TEST_GUI_MAIN(TestComponents)
#include "test_components.moc"
