#include "app/core/utils/file_upload.h"

#include "app/core/utils/file_logger.h"
#include "app/core/utils/loading.h"
#include "app/data/constant/app_constants.h"
#include "app/platform/os_kind.h"
#include "app/platform/platform.h"

#include <QDebug>

std::function<QCoro::Task<QString>()> FileUpload::engineLogPathProvider;

namespace {
QCoro::Task<QString> engineLogPath() {
    if (Os::isWindows())
        co_return Platform::directories().appSupport() + QStringLiteral("\\brevox.txt");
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
