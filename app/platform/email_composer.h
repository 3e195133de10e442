#pragma once

#include "app/platform/process_runner.h"
#include "app/platform/url_launcher.h"

#include <QCoroTask>
#include <QStringList>

#include <memory>
#include <stdexcept>

// An e-mail handed to the system's composer, where the user sends it.
struct EmailMessage {
    QStringList recipients;
    QStringList cc;
    QStringList bcc;
    QString subject;
    QString body;
    bool isHtml = false;
    QStringList attachmentPaths;
};

class EmailError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The system's e-mail composer. `compose` throws EmailError when no composer took the message.
class EmailComposer {
public:
    virtual ~EmailComposer() = default;
    virtual QCoro::Task<void> compose(EmailMessage message) = 0;
};

// Linux: xdg-email with the attachments, run with a fixed argument list.
class XdgEmailComposer : public EmailComposer {
public:
    explicit XdgEmailComposer(std::shared_ptr<ProcessRunner> runner);
    QCoro::Task<void> compose(EmailMessage message) override;
    // The argument list handed to xdg-email.
    static QStringList arguments(const EmailMessage& message);

private:
    std::shared_ptr<ProcessRunner> m_runner;
};

// Other desktops: a "mailto:" address through the URL launcher. Such a hand-over cannot carry
// attachments, so a message with attachments fails.
class MailtoEmailComposer : public EmailComposer {
public:
    explicit MailtoEmailComposer(std::shared_ptr<UrlLauncher> launcher);
    QCoro::Task<void> compose(EmailMessage message) override;
    static QUrl mailtoUrl(const EmailMessage& message);

private:
    std::shared_ptr<UrlLauncher> m_launcher;
};
