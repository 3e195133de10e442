// The approval sheet WcDataView over its C++ model: what it shows for each kind of metadata and
// data, its buttons driven by real mouse events, the places per tag, and pictures in both themes
// and both languages.
#include "../ui/qml_fixture.h"
#include "test_env.h"

#include "app/core/languages/translations.h"
#include "app/core/theme/app_theme.h"
#include "app/wc/views/wc_sheet_host.h"

#include <QDir>
#include <QJsonArray>

Q_IMPORT_QML_PLUGIN(PloveraWcPlugin)

namespace {

// Builds the peer metadata the sheet shows. An empty url hides the URL value but keeps its label.
// With icon false the icons array is empty, so the icon block collapses to zero height. With icon
// true it holds one qrc image that loads.
QJsonObject meta(const QString& url, bool icon) {
    QJsonObject m{
        {QStringLiteral("name"), QStringLiteral("Vrek console")},
        {QStringLiteral("description"), QStringLiteral("The management console of this network")},
        {QStringLiteral("url"), url},
        {QStringLiteral("icons"),
         icon ? QJsonArray{QStringLiteral("qrc:/assets/images/logo_plovera_black.png")} : QJsonArray{}}};
    return m;
}

// Turns a fixed result into a step: the coroutine returns r at once with no work, so clicking
// approve or reject finishes as soon as the host awaits it. r is captured by value, so the step
// can be called after this call returns.
WcStep yields(WcStepResult r) {
    return [r]() -> QCoro::Task<WcStepResult> { co_return r; };
}

// The encoded data shared by most sheets. The tests compare the wcData text with this exact
// string, so the sheet must show the encoded text unchanged, including the nested object and the
// keys with spaces.
const QString SampleData = wcEncodeData(
    {{QStringLiteral("accounts"),
      QJsonArray{QStringLiteral("cosmos:merovan-dev-1:tev1qy352eufqy352eufqy352eufqy352euf0pcx7")}},
     {QStringLiteral("chains"), QJsonArray{QStringLiteral("cosmos:merovan-dev-1")}},
     {QStringLiteral("expiry time"), QStringLiteral("2026-12-23 11:00:00")},
     {QStringLiteral("prams"), QJsonObject{{QStringLiteral("device_name"), QStringLiteral("laptop")},
                                           {QStringLiteral("device_pubkey"), QStringLiteral("02ab…")}}}});

} // namespace

class TestWcSheet : public QObject {
    Q_OBJECT
    std::unique_ptr<QmlFixture> f;
    // The host holds the fixture's engine and window, so it must go before f. cleanup resets it
    // first, and reverse member order destroys it first as well.
    std::unique_ptr<WcSheetHost> host;

    // Tests treat a null return as "not shown", as in QVERIFY(!visibleItem(...)).
    QQuickItem* visibleItem(const QString& name) { return f->visible(name); }
    QString textOf(const QString& name) { return Gui::textOf(f->find(name)); }
    // Opens a sheet and answers its pending result.
    std::shared_ptr<std::optional<WcStepResult>> open(WcSheetRequest request) {
        // The optional is shared with the coroutine below and stays empty until a button answers.
        // Callers poll has_value() to see whether the sheet has answered yet.
        auto out = std::make_shared<std::optional<WcStepResult>>();
        // The lambda captures nothing and takes everything as parameters. The temporary lambda
        // object is destroyed after this full expression, but parameters live in the coroutine
        // frame until show() resumes.
        [](WcSheetHost* h, WcSheetRequest r,
           std::shared_ptr<std::optional<WcStepResult>> o) -> QCoro::Task<void> {
            WcStepResult res = co_await h->show(std::move(r));
            *o = res;
        }(host.get(), std::move(request), out);
        // The newest sheet has slid in.
        QQuickItem* panel = nullptr;
        // Waits until the visible panel's slide reaches 1.0, meaning fully in. waitStill then
        // waits for the panel to stop moving, so later clicks and pixel reads hit settled
        // positions.
        Gui::waitUntil(
            [&] {
                panel = visibleItem(QStringLiteral("wcSheetPanel"));
                return panel && panel->property("slide").toReal() == 1.0;
            },
            QStringLiteral("the sheet"));
        Gui::waitStill(panel);
        return out;
    }

private slots:
    // Every test starts in the light theme and US English, even after screenshots() changes both.
    // The fixture loads an empty source into a 375 x 812 window, and the host draws its sheets
    // over that window.
    void init() {
        AppTheme::instance().setDark(false);
        Translations::instance().updateLocale(QStringLiteral("en"), QStringLiteral("US"));
        f = std::make_unique<QmlFixture>();
        QVERIFY(f->load("", 375, 812));
        host = std::make_unique<WcSheetHost>(&f->engine, f->window.get());
    }
    void cleanup() {
        host.reset();
        f.reset();
    }

    void approveAndRejectRunTheirSteps() {
        auto result =
            open({QStringLiteral("Auth Sub"), meta(QStringLiteral("http://127.0.0.1"), true), SampleData,
                  yields(WcStepResult::of(QJsonObject{{QStringLiteral("ok"), true}})),
                  yields(WcStepResult::failure(WcSdkErrors::userRejected())), QStringLiteral("authSub")});
        QCOMPARE(textOf(QStringLiteral("wcTitle")), QStringLiteral("Auth Sub"));
        QCOMPARE(textOf(QStringLiteral("wcLabelName")), QStringLiteral("Name:"));
        QCOMPARE(textOf(QStringLiteral("wcValueUrl")), QStringLiteral("http://127.0.0.1"));
        QVERIFY(visibleItem(QStringLiteral("wcIconBlock")));
        QVERIFY(visibleItem(QStringLiteral("wcDataBox")));
        QCOMPARE(textOf(QStringLiteral("wcData")), SampleData);
        QVERIFY(!visibleItem(QStringLiteral("wcGotIt")));
        // The barrier and Escape leave it open.
        QTest::mouseClick(f->window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QTest::keyClick(f->window.get(), Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(); // an answer would come through queued calls
        QVERIFY(!result->has_value());
        QVERIFY(visibleItem(QStringLiteral("wcDataView")));
        // Each button has its own buttonArea child, so the search is scoped to the visible reject
        // button to click that one and not approve.
        f->click(f->find(QStringLiteral("buttonArea"), visibleItem(QStringLiteral("wcReject"))));
        QVERIFY(QTest::qWaitFor([&] { return result->has_value(); }));
        QVERIFY((*result)->isError());
        // The failure built by the reject step reaches the awaiting caller with its error code
        // kept.
        QCOMPARE((*result)->error->code(), 5000);
        // QTRY_VERIFY polls because the sheet leaves the window only after its closing animation.
        QTRY_VERIFY(!visibleItem(QStringLiteral("wcDataView")));

        // Empty metadata and an empty tag are allowed. The approve step's value comes back as the
        // result unchanged.
        auto approved = open({QStringLiteral("Sign"),
                              {},
                              SampleData,
                              yields(WcStepResult::of(QJsonObject{{QStringLiteral("ok"), true}})),
                              yields(WcStepResult::of(QJsonObject())),
                              {}});
        f->click(f->find(QStringLiteral("buttonArea"), visibleItem(QStringLiteral("wcApprove"))));
        QVERIFY(QTest::qWaitFor([&] { return approved->has_value(); }));
        QCOMPARE((*approved)->value.toObject().value(QStringLiteral("ok")), QJsonValue(true));
    }

    // With no approve or reject step the sheet is information only: just Got It shows. Answering
    // it gives an empty result, not a value or an error.
    void infoOnlyEmptyMetadataAndEmptyData() {
        auto result =
            open({QStringLiteral("Session Proposal Error"), meta(QString(), false), QString(), {}, {}, {}});
        QVERIFY(visibleItem(QStringLiteral("wcGotIt")));
        QVERIFY(!visibleItem(QStringLiteral("wcApprove")));
        QVERIFY(!visibleItem(QStringLiteral("wcReject")));
        QVERIFY(visibleItem(QStringLiteral("wcLabelUrl")));
        QVERIFY(!visibleItem(QStringLiteral("wcValueUrl")));
        QCOMPARE(f->find(QStringLiteral("wcIconBlock"))->height(), 0.0);
        QVERIFY(!visibleItem(QStringLiteral("wcDataBox")));
        // With empty data the data box is hidden, and a 48-pixel gap keeps the buttons apart from
        // the metadata.
        QCOMPARE(visibleItem(QStringLiteral("wcDataGap"))->height(), 48.0);
        // Got It is the only visible button here, so the first buttonText found is its label.
        QCOMPARE(textOf(QStringLiteral("buttonText")), QStringLiteral("Got It"));
        f->click(f->find(QStringLiteral("buttonArea"), visibleItem(QStringLiteral("wcGotIt"))));
        QVERIFY(QTest::qWaitFor([&] { return result->has_value(); }));
        QVERIFY((*result)->isNone());
    }

    // An icon that cannot be loaded leaves the placeholder image; one that loads fades in over it.
    // Both are drawn 60 x 60 with corners rounded to 12.
    void theIconFallsBackToThePlaceholderWithRoundedCorners() {
        QJsonObject broken = meta(QStringLiteral("http://127.0.0.1"), true);
        broken.insert(QStringLiteral("icons"),
                      QJsonArray{QStringLiteral("qrc:/assets/images/no_such_icon.png")});
        open({QStringLiteral("Auth Sub"), broken, SampleData, yields(WcStepResult::of(true)),
              yields(WcStepResult::of(false)), QStringLiteral("authSub")});
        QQuickItem* frame = f->find(QStringLiteral("wcIconFrame"));
        QQuickItem* icon = f->find(QStringLiteral("wcIcon"));
        QQuickItem* placeholder = f->find(QStringLiteral("wcIconPlaceholder"));
        QVERIFY(frame && icon && placeholder);
        QCOMPARE(frame->width(), 60.0);
        QCOMPARE(frame->height(), 60.0);
        QVERIFY(QTest::qWaitFor([&] { return icon->property("status").toInt() == 3; })); // Image.Error
        // The pixel checks below need the panel fully slid in; otherwise the frame's scene
        // position would still be moving.
        QVERIFY(QTest::qWaitFor(
            [&] { return f->find(QStringLiteral("wcSheetPanel"))->property("slide").toReal() == 1.0; }));
        QCOMPARE(placeholder->opacity(), 1.0);
        QVERIFY(placeholder->property("source").toString().endsWith(QLatin1String("icon_placeholder.png")));
        const QImage shot = f->window->grabWindow();
        const QPointF origin = frame->mapToScene(QPointF(0, 0));
        // The corner sample sits at (1, 1). Its distance from the corner arc's centre at (12, 12)
        // is about 15.6, more than the radius of 12. So it lies outside the rounded shape and must
        // match the panel pixel 6 to the left of the frame. The centre sample at (30, 53) lies
        // inside the placeholder image.
        const QColor centre = shot.pixelColor((origin + QPointF(30, 53)).toPoint());
        const QColor corner = shot.pixelColor((origin + QPointF(1, 1)).toPoint());
        const QColor panel = shot.pixelColor((origin + QPointF(-6, 1)).toPoint());
        QCOMPARE(centre, QColor(0xE6, 0xE8, 0xF0));
        QCOMPARE(corner, panel);

        // The tag is again authSub, so this sheet takes the first one's place. The lookups are
        // scoped to host->item for that tag so they find this sheet's icon.
        open({QStringLiteral("Auth Sub"), meta(QStringLiteral("http://127.0.0.1"), true), SampleData,
              yields(WcStepResult::of(true)), yields(WcStepResult::of(false)), QStringLiteral("authSub")});
        QQuickItem* loaded = f->find(QStringLiteral("wcIcon"), host->item(QStringLiteral("authSub")));
        QQuickItem* under =
            f->find(QStringLiteral("wcIconPlaceholder"), host->item(QStringLiteral("authSub")));
        // The loaded icon fades in to full opacity, and the placeholder under it goes to zero once
        // the fade ends.
        QVERIFY(QTest::qWaitFor([&] { return loaded->opacity() == 1.0; }));
        QCOMPARE(under->opacity(), 0.0);
    }

    // Opening a sheet with a tag already on screen ends the earlier sheet of that tag with an
    // empty result. A sheet with another tag keeps waiting.
    void aSheetOfTheSameTagTakesThePlace() {
        auto first = open({QStringLiteral("Tx Sign(cw)"),
                           {},
                           SampleData,
                           yields(WcStepResult::of(true)),
                           yields(WcStepResult::of(false)),
                           QStringLiteral("cwTxSign")});
        auto other = open({QStringLiteral("Auth"),
                           {},
                           SampleData,
                           yields(WcStepResult::of(true)),
                           yields(WcStepResult::of(false)),
                           QStringLiteral("wcHandleAuth")});
        QVERIFY(!first->has_value());
        auto second = open({QStringLiteral("Tx Sign(cw)"),
                            {},
                            SampleData,
                            yields(WcStepResult::of(true)),
                            yields(WcStepResult::of(false)),
                            QStringLiteral("cwTxSign")});
        // open() returns only after the new sheet has slid in, and by then the replaced sheet has
        // already answered, so no wait is needed here.
        QVERIFY(first->has_value());
        QVERIFY((*first)->isNone());
        QVERIFY(!other->has_value());
        QVERIFY(!second->has_value());
        QCOMPARE(host->sheet(QStringLiteral("cwTxSign"))->title(), QStringLiteral("Tx Sign(cw)"));
    }

    // Each theme crossed with each language gives four rows, and each row writes three pictures.
    void screenshots_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        QTest::newRow("light en") << false << "en";
        QTest::newRow("dark en") << true << "en";
        QTest::newRow("light zh") << false << "zh";
        QTest::newRow("dark zh") << true << "zh";
    }
    void screenshots() {
        QFETCH(bool, dark);
        QFETCH(QString, language);
        AppTheme::instance().setDark(dark);
        // zh is paired with the CN region, and any other language with US.
        Translations::instance().updateLocale(
            language, language == QLatin1String("zh") ? QStringLiteral("CN") : QStringLiteral("US"));
        QDir out(QStringLiteral(PLOVERA_SCREENSHOT_DIR));
        // mkpath(".") creates the output directory if it does not exist yet, and fails the test if
        // it cannot.
        QVERIFY(out.mkpath(QStringLiteral(".")));
        // For example, dark with zh gives "dark_zh" and the file wc_sheet_request_dark_zh.png.
        const QString suffix = (dark ? QStringLiteral("dark_") : QStringLiteral("light_")) + language;
        open({QStringLiteral("Auth Sub"), meta(QStringLiteral("http://127.0.0.1"), true), SampleData,
              yields(WcStepResult::of(true)), yields(WcStepResult::of(false)), QStringLiteral("authSub")});
        // The test waits for the window to settle before grabbing, so no picture catches a slide
        // or fade halfway.
        QVERIFY(Gui::waitSettled(f->window.get()));
        QVERIFY(f->window->grabWindow().save(
            out.filePath(QStringLiteral("wc_sheet_request_") + suffix + QStringLiteral(".png"))));
        // An icon that cannot be loaded: the placeholder in its rounded frame.
        QJsonObject broken = meta(QStringLiteral("http://127.0.0.1"), true);
        broken.insert(QStringLiteral("icons"),
                      QJsonArray{QStringLiteral("qrc:/assets/images/no_such_icon.png")});
        // No tag, so this sheet does not replace the request sheet above; the picture shows the
        // newest sheet in front.
        open({QStringLiteral("Get Accounts"),
              broken,
              SampleData,
              yields(WcStepResult::of(true)),
              yields(WcStepResult::of(false)),
              {}});
        QVERIFY(Gui::waitSettled(f->window.get()));
        QVERIFY(f->window->grabWindow().save(
            out.filePath(QStringLiteral("wc_sheet_placeholder_") + suffix + QStringLiteral(".png"))));
        // With no steps this is the information sheet, showing a single encoded info entry.
        open({QStringLiteral("Session Proposal Error"),
              {},
              wcEncodeData({{QStringLiteral("info"), QStringLiteral("proposal expired")}}),
              {},
              {},
              {}});
        QVERIFY(Gui::waitSettled(f->window.get()));
        QVERIFY(f->window->grabWindow().save(
            out.filePath(QStringLiteral("wc_sheet_info_") + suffix + QStringLiteral(".png"))));
    }
};

PLOVERA_TEST_GUI_MAIN(TestWcSheet)
#include "test_sheet.moc"
