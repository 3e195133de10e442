#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>

// The file log: rotating files "log_<n>.log" in the log directory, written by a background writer.
// `i`, `w` and `e` format the entry on the calling thread and return at once.
class FileLogger {
public:
    enum class Level { Verbose, Debug, Info, Warning, Error, Wtf };

    static constexpr qint64 defaultMaxFileSize = 5 * 1024 * 1024;
    static constexpr int defaultMaxFiles = 10;

    explicit FileLogger(qint64 maxFileSize = defaultMaxFileSize, int maxFiles = defaultMaxFiles);
    ~FileLogger();
    FileLogger(const FileLogger&) = delete;
    FileLogger& operator=(const FileLogger&) = delete;

    // The log directory: "/tmp/vrek" on macOS, the system's temporary directory + "/vrek" elsewhere
    // (the system's own temporary folder when the configured one is empty or missing).
    static QString getAppLogFile();
    // Where the log goes when the log directory is refused: "logs" in the per-user data folder.
    static QString fallbackDirectory();

    // Opens the log in `getAppLogFile()`, or in `directory` when given. A path that exists but is no
    // directory leaves the log closed; a missing directory is created owner-only (0700) with its
    // parents. A directory that is a symbolic link or belongs to another user is refused: the log
    // then goes to `fallbackDirectory()`, and its first entry (and the console) says so. Log files
    // are created owner-only and never opened through a symbolic link.
    QCoro::Task<void> init(QString directory = QString());
    bool isOpen() const;
    QString directory() const;

    void i(const QString& text);
    void w(const QString& text);
    void e(const QString& text, const QString& error = QString(), const QString& stack = QString());
    // Entries below info are not written.
    void log(Level level, const QString& text);

    // Completes when every entry handed over so far has been written (tests, the log e-mail).
    void flush();
    // Stops the writer after the pending entries; later entries are dropped.
    void close();

    // One entry's line: "yyyy-MM-dd HH:mm:ss.zzz [I] text\n".
    static QString formatLine(const QDateTime& time, Level level, const QString& text);
    static QString levelTag(Level level);

private:
    struct Writer;
    std::unique_ptr<Writer> d;
    qint64 m_maxFileSize;
    int m_maxFiles;
};

// The process-wide file log.
FileLogger& fLogger();
