#include "app/modules/account/authorized_login_wiring.h"

#include "app/base/utils/file_logger.h"
#include "app/modules/account/account_road.h"
#include "app/modules/pc_login/pc_login_controller.h"
#include "app/modules/screen_support.h"
#include "app/routes/navigator.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// The window of the user interface: the focused one, else the first shown window made by QML.
QQuickWindow* pagesWindow() {
    if (auto* focused = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
        focused && qmlEngine(focused))
        return focused;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(w);
        if (quick && quick->isVisible() && qmlEngine(quick))
            return quick;
    }
    return nullptr;
}

} // namespace

namespace AuthorizedLoginSheet {

// Above the shell's pages (z 0), below its toasts (100) and loading overlay (200).
constexpr qreal kSheetZ = 50;

QObject* show() {
    QQuickWindow* window = pagesWindow();
    if (!window) {
        fLogger().e(QStringLiteral("AuthorizedLoginBottomSheet: no window to show it in"));
        return nullptr;
    }
    // Inside the shell, between its pages and its toasts, so that the flows' toasts and loading
    // overlay show above the sheet.
    QQuickItem* host = window->contentItem()->findChild<QQuickItem*>(QStringLiteral("shell"));
    if (!host)
        host = window->contentItem();
    QQmlComponent component(
        qmlEngine(window),
        QUrl(QStringLiteral("qrc:/Plovera/Screens/account/AuthorizedLoginBottomSheet.qml")));
    QObject* created = component.beginCreate(qmlEngine(window)->rootContext());
    auto* item = qobject_cast<QQuickItem*>(created);
    if (!item) {
        delete created;
        fLogger().e(QStringLiteral("AuthorizedLoginBottomSheet: ") + component.errorString());
        return nullptr;
    }
    item->setParentItem(host);
    item->setParent(host);
    item->setZ(kSheetZ);
    component.completeCreate();
    QObject::connect(item, SIGNAL(closed()), item, SLOT(deleteLater()));
    QObject::connect(&Navigator::instance(), &Navigator::replaceAllPages, item, &QObject::deleteLater);
    return item;
}

} // namespace AuthorizedLoginSheet

void installAuthorizedLogin() {
    PcLoginController::openDesktopSetPwdPage() = []() -> QCoro::Task<void> {
        Screens::push(QStringLiteral("account/DesktopSetPwdPage"));
        co_return;
    };
    SetPwdController::showAuthorizedLogin() = [] { AuthorizedLoginSheet::show(); };
}
