/*
 * Checks an address against the allowed schemes, builds the system opener's command for the
 * configured system and starts it through the process runner. A non-zero exit becomes a
 * late-failure message. `open` is `openWatched` with no callback, so both share the same check and
 * command.
 */
#include "app/base/platform/url_launcher.h"

#include "app/base/platform/os_kind.h"

SystemUrlLauncher::SystemUrlLauncher(std::shared_ptr<ProcessRunner> runner, OsKind os)
    : m_runner(std::move(runner)), m_os(os) {}

bool SystemUrlLauncher::isAllowed(const QUrl& url) {
    // Malformed or relative addresses are refused before any scheme check. For example,
    // "example.com" has no scheme, so it parses as relative.
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    // A mailto address has no host, so it only needs a non-empty path, which holds the recipient.
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool SystemUrlLauncher::open(const QUrl& url, const QMap<QString, QString>& headers) {
    return openWatched(url, headers, {});
}

bool SystemUrlLauncher::openWatched(const QUrl& url, const QMap<QString, QString>&, LateFailure failedLater) {
    if (!isAllowed(url))
        return false;
    // The opener receives the address in fully percent-encoded form.
    const QString text = url.toString(QUrl::FullyEncoded);
    QString program;
    QStringList arguments;
    switch (m_os) {
    case OsKind::Linux:
        program = QStringLiteral("xdg-open");
        arguments = {text};
        break;
    case OsKind::MacOS:
        program = QStringLiteral("open");
        arguments = {text};
        break;
    case OsKind::Windows:
        program = QStringLiteral("rundll32");
        arguments = {QStringLiteral("url.dll,FileProtocolHandler"), text};
        break;
    case OsKind::Android:
    case OsKind::IOS:
        return false; // reached through the native side of the mobile systems
    }
    return m_runner->startWatched(program, arguments, [program, failedLater](const ProcessResult& result) {
        // A zero exit, or a caller that gave no callback, ends the watch without reporting
        // anything.
        if (result.exitCode == 0 || !failedLater)
            return;
        // Example: exit code 3 with error output "no handler" gives "xdg-open ended with 3: no
        // handler". With empty error output, only the part before the colon is passed on.
        const QString said = QString::fromUtf8(result.standardError).trimmed();
        const QString cause = QStringLiteral("%1 ended with %2").arg(program).arg(result.exitCode);
        failedLater(said.isEmpty() ? cause : cause + QStringLiteral(": ") + said);
    });
}
