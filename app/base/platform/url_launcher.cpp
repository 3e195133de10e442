#include "app/base/platform/url_launcher.h"

#include "app/base/platform/os_kind.h"

SystemUrlLauncher::SystemUrlLauncher(std::shared_ptr<ProcessRunner> runner, OsKind os)
    : m_runner(std::move(runner)), m_os(os) {}

bool SystemUrlLauncher::isAllowed(const QUrl& url) {
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool SystemUrlLauncher::open(const QUrl& url, const QMap<QString, QString>&) {
    if (!isAllowed(url))
        return false;
    const QString text = url.toString(QUrl::FullyEncoded);
    switch (m_os) {
    case OsKind::Linux:
        return m_runner->startDetached(QStringLiteral("xdg-open"), {text});
    case OsKind::MacOS:
        return m_runner->startDetached(QStringLiteral("open"), {text});
    case OsKind::Windows:
        return m_runner->startDetached(QStringLiteral("rundll32"),
                                       {QStringLiteral("url.dll,FileProtocolHandler"), text});
    case OsKind::Android:
    case OsKind::IOS:
        break; // reached through the native side of the mobile systems
    }
    return false;
}
