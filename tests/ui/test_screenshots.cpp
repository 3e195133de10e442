// Renders the widgets, the loading overlay, a sheet and the desktop frame in both themes and both
// languages to PNG files under the build tree, for a person to look at.
#include "app/core/languages/translations.h"
#include "app/core/theme/app_theme.h"
#include "app/ui/desktop_tab_controller.h"
#include "app/ui/overlay_presenter.h"
#include "app/ui/window_control.h"
#include "qml_fixture.h"
#include "test_env.h"

#include <QDir>

namespace {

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

} // namespace

class TestScreenshots : public QObject {
    Q_OBJECT
    QDir out{QStringLiteral(PLOVERA_SCREENSHOT_DIR)};

    void shoot(QmlFixture& f, const QString& name) { saveShot(f, out.filePath(name + ".png")); }

private slots:
    void initTestCase() {
        out.mkpath(".");
        WindowFrame::setControl(std::make_shared<NoWindowControl>());
        OverlayPresenter::install();
    }

    void render_data() { addLookRows(); }
    void render() {
        const QString suffix = applyLook();
        {
            QmlFixture f;
            f.load(kWidgets, 400, 1000);
            shoot(f, "widgets_" + suffix);
        }
        {
            QmlFixture f;
            f.load("CustomAppbar { title: qsTr('home_diagnosis') }\nToastLayer {}\nLoadingOverlay {}");
            OverlayPresenter::instance().showToast(Translations::text("login_copied"));
            auto dismiss = showLoading();
            shoot(f, "overlay_" + suffix);
            OverlayPresenter::instance().reset();
        }
        {
            QmlFixture f;
            f.load("BottomSheet { id: s; Column { x: 24; width: parent.width - 48; spacing: 16\n"
                   " AppText { text: qsTr('button_logout'); textStyle: AppTheme.headlineLarge }\n"
                   " InfoCards { texts: [qsTr('set_logout_tip')] }\n"
                   " CustomElevatedButton { text: qsTr('button_confirm'); pressHandler: function() {} } } }\n"
                   "Component.onCompleted: s.open()");
            shoot(f, "sheet_" + suffix);
        }
        {
            DesktopTabController::instance().setWalletAddress("tev1qypqxpq9qcrsszg2pvxq6rs0zqg3yyc5lzv7xu");
            QmlFixture f;
            f.load("DesktopTabPage { anchors.fill: parent }", 800, 600);
            shoot(f, "desktop_frame_" + suffix);
        }
    }
};

PLOVERA_TEST_GUI_MAIN(TestScreenshots)
#include "test_screenshots.moc"
