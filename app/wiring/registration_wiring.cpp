#include "app/base/platform/os_kind.h"
#include "app/core/registration/registration.h"
#include "app/routes/navigator.h"
#include "app/wiring/app_wiring.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>

namespace AppWiring {

void installRegistrationHooks() {
    auto& hooks = RegistrationHooks::instance();
    // A registered device opens its home screen: the desktop main frame on the desktops, the mobile
    // home ("/dashboard" builds it on the phones) elsewhere.
    hooks.navigateHome = [] {
        if (Os::isDesktop()) {
            Navigator::instance().offAll(QUrl(QStringLiteral("qrc:/Plovera/qml/DesktopTabPage.qml")));
            return true;
        }
        return Navigator::instance().offAllNamed(QStringLiteral("/dashboard"));
    };
    hooks.copyToClipboard = [](const QString& text) {
        auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        if (!gui)
            throw RegistrationError(QStringLiteral("the clipboard is not available"));
        gui->clipboard()->setText(text);
    };
}

} // namespace AppWiring
