/*
 * Hands an e-mail to one of three composers chosen by makeEmailComposer: xdg-email run as a
 * process on Linux, a mailto: URL opened by the URL launcher on other desktops, and a native sheet
 * on phones. Each composer checks the addresses through checkAddress before anything leaves the
 * program. Every failure, including a rejected address, surfaces as a thrown EmailError.
 */
#include "app/base/platform/email_composer.h"

#include <QUrlQuery>

namespace {
// An address must not be read as an option and must be one address.
void checkAddress(const QString& a) {
    // A leading '-' would be read by xdg-email as an option, and a comma or space would split one
    // entry into several recipients; a missing '@' rejects anything that is not an address.
    if (a.isEmpty() || a.startsWith(QLatin1Char('-')) || a.contains(QLatin1Char(',')) ||
        a.contains(QLatin1Char(' ')) || !a.contains(QLatin1Char('@')))
        throw EmailError("invalid e-mail address");
}
} // namespace

XdgEmailComposer::XdgEmailComposer(std::shared_ptr<ProcessRunner> runner) : m_runner(std::move(runner)) {}

QStringList XdgEmailComposer::arguments(const EmailMessage& m) {
    // Options come first and the recipients last, so every address is a plain trailing argument;
    // subject, body and paths each go in as one list entry, unquoted.
    QStringList args{QStringLiteral("--utf8")};
    for (const QString& a : m.cc) {
        checkAddress(a);
        args << QStringLiteral("--cc") << a;
    }
    for (const QString& a : m.bcc) {
        checkAddress(a);
        args << QStringLiteral("--bcc") << a;
    }
    args << QStringLiteral("--subject") << m.subject << QStringLiteral("--body") << m.body;
    for (const QString& p : m.attachmentPaths)
        args << QStringLiteral("--attach") << p;
    for (const QString& a : m.recipients) {
        checkAddress(a);
        args << a;
    }
    return args;
}

QCoro::Task<void> XdgEmailComposer::compose(EmailMessage message) {
    const QStringList args = arguments(message);
    const ProcessResult r = co_await m_runner->run(QStringLiteral("xdg-email"), args);
    // `started` false means the program could not be launched at all, as opposed to running and
    // failing.
    if (!r.started)
        throw EmailError("no e-mail composer is installed (xdg-email)");
    if (!r.succeeded())
        throw EmailError(QStringLiteral("the e-mail composer failed (exit code %1): %2")
                             .arg(r.exitCode)
                             .arg(QString::fromUtf8(r.standardError).trimmed())
                             .toStdString());
}

MailtoEmailComposer::MailtoEmailComposer(std::shared_ptr<UrlLauncher> launcher)
    : m_launcher(std::move(launcher)) {}

QUrl MailtoEmailComposer::mailtoUrl(const EmailMessage& m) {
    for (const QString& a : m.recipients + m.cc + m.bcc)
        checkAddress(a);
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // Recipients form the path joined by commas; for example, a@x and b@y give mailto:a@x,b@y.
    url.setPath(m.recipients.join(QLatin1Char(',')));
    QUrlQuery q;
    if (!m.cc.isEmpty())
        q.addQueryItem(QStringLiteral("cc"), m.cc.join(QLatin1Char(',')));
    if (!m.bcc.isEmpty())
        q.addQueryItem(QStringLiteral("bcc"), m.bcc.join(QLatin1Char(',')));
    q.addQueryItem(QStringLiteral("subject"), QString::fromUtf8(QUrl::toPercentEncoding(m.subject)));
    q.addQueryItem(QStringLiteral("body"), QString::fromUtf8(QUrl::toPercentEncoding(m.body)));
    url.setQuery(q);
    return url;
}

QCoro::Task<void> MailtoEmailComposer::compose(EmailMessage message) {
    // Checked before opening anything, so a message with attachments never reaches the launcher.
    if (!message.attachmentPaths.isEmpty())
        throw EmailError("this system's e-mail hand-over cannot carry attachments");
    if (!m_launcher->open(mailtoUrl(message)))
        throw EmailError("no e-mail composer is available");
    co_return;
}

NativeMailComposer::NativeMailComposer(Sheet sheet) : m_sheet(std::move(sheet)) {}

QCoro::Task<void> NativeMailComposer::compose(EmailMessage message) {
    for (const QString& a : message.recipients + message.cc + message.bcc)
        checkAddress(a);
    // Addresses are checked before the sheet, so an invalid address is reported as such even in a
    // build without a sheet.
    if (!m_sheet)
        throw EmailError("the system's mail composer is not available in this build");
    co_await m_sheet(std::move(message));
}

std::shared_ptr<EmailComposer> makeEmailComposer(OsKind os, std::shared_ptr<ProcessRunner> runner,
                                                 std::shared_ptr<UrlLauncher> urlLauncher) {
    switch (os) {
    case OsKind::Linux:
        return std::make_shared<XdgEmailComposer>(std::move(runner));
    case OsKind::Android:
    case OsKind::IOS:
        // Constructed with an empty sheet, so compose here throws after the address check; the
        // runner and launcher go unused.
        return std::make_shared<NativeMailComposer>();
    case OsKind::Windows:
    case OsKind::MacOS:
        break;
    }
    return std::make_shared<MailtoEmailComposer>(std::move(urlLauncher));
}
