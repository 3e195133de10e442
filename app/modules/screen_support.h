#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <QVariantMap>

// Small helpers shared by the screens' controllers.
namespace Screens {

// The URL of a view of the QML module, e.g. page("account/LoginPage").
QUrl page(const QString& path);
// Pushes / replaces the top entry by / replaces the whole stack by a view that is no route.
void push(const QString& path, const QVariantMap& properties = {});
void replace(const QString& path, const QVariantMap& properties = {});
void offAll(const QString& path, const QVariantMap& properties = {});
// Replaces the whole stack by the desktop main frame (`DesktopTabPage`).
void offAllToDesktopFrame();
// Toasts the translation of `key`.
void toastKey(const QString& key);
// Runs `task` to its end without waiting for it. A failure it does not handle itself is logged and
// shown as a toast (the keychain's in a sentence the user can act on).
void start(QCoro::Task<void>&& task);

// Opens `url` in the system browser. A failure, refused at once or reported by the system's opener
// afterwards, is a file-log line with its cause and a toast that names the address.
void openInBrowser(const QString& url);

// The documentation site's terms of service and privacy policy in the system browser.
void openTermsOfService();
void openPrivacyPolicy();
// A new e-mail to the maker's contact address (the "feedback_email" setting) through the system's
// "mailto:" handler; a failed launch shows nothing.
void openFeedbackMail();

} // namespace Screens
