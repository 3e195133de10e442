/*
 * Builds and sends the log e-mail. It resolves the engine log path, which is a fixed file on
 * Windows and otherwise whatever the installed provider answers. It attaches that file and the
 * app's first log file, and hands the message to the platform composer while a loading overlay
 * stands.
 */
#include "app/base/utils/file_upload.h"

#include "app/base/constant/app_constants.h"
#include "app/base/platform/os_kind.h"
#include "app/base/platform/platform.h"
#include "app/base/utils/file_logger.h"
#include "app/base/utils/loading.h"

#include <QDebug>
#include <QDir>

// Empty until installed; while empty, every non-Windows attempt fails at the path step.
std::function<QCoro::Task<QString>()> FileUpload::engineLogPathProvider;

namespace {
QCoro::Task<QString> engineLogPath() {
    if (Os::isWindows())
        co_return QDir::toNativeSeparators(Platform::directories().appSupport() +
                                           QStringLiteral("/brevox.txt"));
    if (!FileUpload::engineLogPathProvider)
        throw std::runtime_error("the engine log path is not available");
    co_return co_await FileUpload::engineLogPathProvider();
}
} // namespace

QCoro::Task<void> FileUpload::sendEmailWithLogFile() {
    auto dismiss = showLoading(defaultLoadingMinDisplayMs, defaultLoadingTimeoutMs,
                               QStringLiteral("activate mailbox..."));
    QString error;
    try {
        EmailMessage m;
        // Resolved before the message is filled, so a missing provider ends the attempt before the
        // composer opens.
        const QString enginePath = co_await engineLogPath();
        m.recipients = AppConstants::supportEmails;
        m.subject = AppConstants::logEmailSubject;
        m.body = AppConstants::logEmailBody;
        m.isHtml = false;
        m.attachmentPaths = {enginePath,
                             (fLogger().isOpen() ? fLogger().directory() : FileLogger::getAppLogFile()) +
                                 QStringLiteral("/log_0.log")};
        co_await Platform::emailComposer().compose(m);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!error.isNull())
        qDebug().noquote() << "Failed to send email: " + error;
    co_await dismiss();
}
