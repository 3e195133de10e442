#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

// The log e-mail to the maker's support.
class FileUpload {
public:
    FileUpload() = delete;

    // Answers the engine's log file path. The engine bridge installs it; on Windows the path is the
    // file "brevox.txt" in the application-support directory and no provider is needed.
    static std::function<QCoro::Task<QString>()> engineLogPathProvider;

    // Sends the engine log and the first app log file through the system's e-mail composer, under a
    // loading overlay "activate mailbox...". A failure is written to the debug output as
    // "Failed to send email: <error>" and is not shown; the overlay is closed in every case.
    static QCoro::Task<void> sendEmailWithLogFile();
};
