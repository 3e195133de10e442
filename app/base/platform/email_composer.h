#pragma once

#include "app/base/platform/os_kind.h"
#include "app/base/platform/process_runner.h"
#include "app/base/platform/url_launcher.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>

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

// Android and iOS: the system's mail composer sheet (the share sheet with a mail target on
// Android, the mail compose view on iOS), which carries attachments. The phone's native side
// installs the sheet; a build without one (every build made for a desktop system, also when it
// runs as a phone: it uses the machine's own composer instead) fails with a clear error instead of
// dropping the attachments.
class NativeMailComposer : public EmailComposer {
public:
    using Sheet = std::function<QCoro::Task<void>(EmailMessage)>;
    explicit NativeMailComposer(Sheet sheet = {});
    QCoro::Task<void> compose(EmailMessage message) override;

private:
    Sheet m_sheet;
};

// The composer of the machine the build runs on (`os` is that machine's system): the desktop's
// mail program on Linux, a "mailto:" link elsewhere on desktops, the native sheet on phones.
std::shared_ptr<EmailComposer> makeEmailComposer(OsKind os, std::shared_ptr<ProcessRunner> runner,
                                                 std::shared_ptr<UrlLauncher> urlLauncher);
