#include "app/modules/screen_support.h"

#include "app/base/config/endpoints.h"
#include "app/base/platform/platform.h"
#include "app/base/utils/app_utils.h"
#include "app/core/languages/translations.h"
#include "app/modules/home/home_links.h"
#include "app/routes/navigator.h"

namespace Screens {

QUrl page(const QString& path) {
    return QUrl(QStringLiteral("qrc:/Plovera/modules/") + path + QStringLiteral(".qml"));
}

void push(const QString& path, const QVariantMap& properties) {
    Navigator::instance().push(page(path), properties);
}

void replace(const QString& path, const QVariantMap& properties) {
    Navigator::instance().replace(page(path), properties);
}

void offAll(const QString& path, const QVariantMap& properties) {
    Navigator::instance().offAll(page(path), properties);
}

void offAllToDesktopFrame() {
    Navigator::instance().offAll(QUrl(QStringLiteral("qrc:/Plovera/qml/DesktopTabPage.qml")));
}

void toastKey(const QString& key) {
    AppUtils::showToasts(Translations::text(key));
}

void start(QCoro::Task<void>&& task) {
    // A task starts at once; dropped here, it frees itself when it ends.
    QCoro::Task<void> running = std::move(task);
}

namespace {
void openDocsPage(const QString& path) {
    try {
        launchInBrowser(Endpoints::current().docsUrl + path);
    } catch (const std::exception&) {
        // A failed launch shows nothing.
    }
}
} // namespace

void openTermsOfService() {
    openDocsPage(QStringLiteral("/files/service.html"));
}

void openPrivacyPolicy() {
    openDocsPage(QStringLiteral("/files/policy.html"));
}

void openFeedbackMail() {
    (void)Platform::urlLauncher().open(QUrl(QStringLiteral("mailto:") + HomeLinks::current().feedbackEmail));
}

} // namespace Screens
