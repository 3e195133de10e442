/*
 * Helpers shared by the screen controllers. They map a view path to its resource URL and forward
 * stack operations to the Navigator singleton. They run a coroutine detached behind a guard that
 * logs a failure and shows it as a toast. They also open documentation pages in the browser or a
 * mail in the system handler, reporting a browser failure to the file log and as a toast.
 */
#include "app/modules/screen_support.h"

#include "app/base/config/endpoints.h"
#include "app/base/platform/platform.h"
#include "app/base/platform/secure_store.h"
#include "app/base/utils/app_utils.h"
#include "app/base/utils/file_logger.h"
#include "app/core/languages/translations.h"
#include "app/modules/home/home_links.h"
#include "app/routes/navigator.h"

namespace Screens {

QUrl page(const QString& path) {
    // Example: "account/LoginPage" becomes "qrc:/Plovera/Screens/account/LoginPage.qml".
    return QUrl(QStringLiteral("qrc:/Plovera/Screens/") + path + QStringLiteral(".qml"));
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

namespace {
// Runs a screen's task to its end. A failure that reaches here is logged and told: a dropped task
// would otherwise swallow it and the tap would seem to do nothing.
QCoro::Task<void> guarded(QCoro::Task<void> task) {
    // Stays empty when the task ends normally, so no toast is shown.
    QString told;
    try {
        co_await task;
    } catch (const SecureStoreError& e) {
        fLogger().e(QStringLiteral("screen task: the secure store failed: ") + QString::fromUtf8(e.what()));
        told = Translations::text(QStringLiteral("secure_store_unavailable"));
    } catch (const std::exception& e) {
        fLogger().e(QStringLiteral("screen task failed: ") + QString::fromUtf8(e.what()));
        // For any other failure, the user sees the exception's own text.
        told = QString::fromUtf8(e.what());
    }
    if (!told.isEmpty())
        AppUtils::showToasts(told);
}
} // namespace

void start(QCoro::Task<void>&& task) {
    // A task starts at once; dropped here, it frees itself when it ends.
    QCoro::Task<void> running = guarded(std::move(task));
}

namespace {
void toldNotOpened(const QString& url, const QString& cause) {
    fLogger().e(QStringLiteral("open ") + url + QStringLiteral(" failed: ") + cause);
    AppUtils::showToasts(Translations::text(QStringLiteral("url_open_failed")).arg(url));
}
} // namespace

void openInBrowser(const QString& url) {
    try {
        // The callback covers failures the opener reports later and the catch covers failures
        // thrown at once; both paths end in `toldNotOpened`.
        launchInBrowser(url, [url](const QString& cause) { toldNotOpened(url, cause); });
    } catch (const std::exception& e) {
        toldNotOpened(url, QString::fromUtf8(e.what()));
    }
}

namespace {
void openDocsPage(const QString& path) {
    // The path starts with "/", so `docsUrl` is expected to end without one.
    openInBrowser(Endpoints::current().docsUrl + path);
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
