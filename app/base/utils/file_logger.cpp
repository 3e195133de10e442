/*
 * Writes log entries to numbered, size-limited files through one background thread. log formats
 * each entry on the calling thread and pushes it onto a queue guarded by a mutex. The Writer
 * thread swaps out the whole queue and writes it without holding the lock; it rotates to the next
 * file number when the current file grows past the limit and deletes the lowest-numbered files
 * beyond maxFiles. init must run before anything is written, flush waits until the queue is empty
 * and written, and close drains the queue, then joins the thread.
 */
#include "app/base/utils/file_logger.h"

#include "app/base/platform/os_kind.h"
#include "app/base/platform/platform.h"
#include "app/base/platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace {

void console(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Every "log_<digits>.log" in `dir` by its number.
std::map<qint64, QString> logFiles(const QDir& dir) {
    // Only names of exactly this form count. Numbers are compared as integers, so log_10 sorts
    // after log_9.
    static const QRegularExpression name(QStringLiteral("^log_(\\d+)\\.log$"));
    std::map<qint64, QString> out;
    for (const QString& f : dir.entryList(QDir::Files)) {
        const auto m = name.match(f);
        if (!m.hasMatch())
            continue;
        bool ok = false;
        const qint64 n = m.captured(1).toLongLong(&ok);
        // A digit string too long for qint64 fails conversion and is skipped.
        if (ok)
            out[n] = dir.filePath(f);
    }
    return out;
}

} // namespace

// The fields from mutex to thread are shared between threads under mutex. busy marks a batch being
// written outside the lock, so that flush does not return while lines are still unwritten.
struct FileLogger::Writer {
    QString directory;
    qint64 maxFileSize = 0;
    int maxFiles = 0;

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable drained;
    std::deque<QByteArray> queue;
    bool stopping = false;
    bool busy = false;
    std::thread thread;

    // Writer-thread state.
    std::unique_ptr<QFile> file;
    qint64 size = 0;

    void openCurrent() {
        file.reset();
        QDir dir(directory);
        auto files = logFiles(dir);
        qint64 number = 0;
        // The highest-numbered file is continued unless it has already reached maxFileSize. For
        // example, with log_3 at or over the limit, log_4 is opened; with no files at all, log_0
        // is opened.
        if (!files.empty()) {
            number = files.rbegin()->first;
            if (QFileInfo(files.rbegin()->second).size() >= maxFileSize)
                ++number;
        }
        const QString path = dir.filePath(QStringLiteral("log_%1.log").arg(number));
        auto f = std::make_unique<QFile>();
        QString error;
        if (!openForAppend(*f, path, &error)) {
            console(QStringLiteral("Failed to create log file: ") + error);
            return;
        }
        // The new file counts toward the limit before pruning, and pruning removes the lowest
        // numbers first, which are the oldest files.
        files[number] = path;
        while (int(files.size()) > maxFiles) {
            QFile::remove(files.begin()->second);
            files.erase(files.begin());
        }
        size = f->size();
        file = std::move(f);
    }

    void write(const QByteArray& line) {
        if (!file)
            openCurrent();
        if (!file)
            return; // the entry is lost; the next one tries again
        // A short write or a failed flush drops the file so that the next entry reopens it; the
        // failed entry is not retried.
        if (file->write(line) != line.size() || !file->flush()) {
            console(QStringLiteral("Failed to create log file: ") + file->errorString());
            file.reset();
            return;
        }
        size += line.size();
        // Rotation happens after the line that crossed the limit, so a file can end slightly over
        // maxFileSize. openCurrent then finds it at or over the limit and moves to the next
        // number.
        if (size > maxFileSize)
            file.reset(); // the next entry rotates
    }

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            // A stop request still lets queued lines be written first: the loop exits only when
            // the queue is empty and stopping is set.
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            if (queue.empty() && stopping)
                break;
            // Swapping takes every pending line at once, so callers can keep queuing while this
            // batch is written without the lock.
            std::deque<QByteArray> batch;
            batch.swap(queue);
            // busy covers the gap where the queue is already empty but the batch is not yet on
            // disk.
            busy = true;
            lock.unlock();
            for (const QByteArray& line : batch)
                write(line);
            lock.lock();
            busy = false;
            drained.notify_all();
        }
        // The file is closed on the writer thread, which owns it, and any flush still waiting is
        // woken.
        file.reset();
        drained.notify_all();
    }
};

FileLogger::FileLogger(qint64 maxFileSize, int maxFiles) : m_maxFileSize(maxFileSize), m_maxFiles(maxFiles) {}

FileLogger::~FileLogger() {
    close();
}

QString FileLogger::getAppLogFile() {
    // A folder of the machine the build runs on, whatever system the program behaves as.
    if (Os::host() == OsKind::MacOS)
        return QStringLiteral("/tmp/vrek");
    QString temp = Platform::directories().temp();
    if (temp.isEmpty())
        temp = SystemDirectories().temp(); // never "/vrek" at the root
    return temp + QStringLiteral("/vrek");
}

QString FileLogger::fallbackDirectory() {
    return Platform::directories().appSupport() + QStringLiteral("/logs");
}

QCoro::Task<void> FileLogger::init(QString directory) {
    // Closing first lets init be called again to change folders; the old writer finishes its queue
    // before the new one starts.
    close();
    QString dir = directory.isEmpty() ? getAppLogFile() : directory;
    const QFileInfo info(dir);
    // A regular file at the path stops logging altogether. A symbolic link is not stopped here; it
    // goes on to the ownership check below.
    if (info.exists() && !info.isDir() && !info.isSymLink()) {
        console(dir + QStringLiteral(" is not a directory"));
        co_return;
    }
    // The log folder usually sits in the shared temporary folder: it is made owner-only, and one
    // that is a symbolic link or belongs to someone else is not written into (another user could
    // point it at this user's files).
    QString refused = info.exists() || info.isSymLink() ? QString() : makePrivateFolder(dir);
    if (refused.isEmpty())
        refused = checkOwnFolder(dir);
    QString notice;
    if (!refused.isEmpty()) {
        const QString fallback = fallbackDirectory();
        QString why = makePrivateFolder(fallback);
        if (why.isEmpty())
            why = checkOwnFolder(fallback);
        if (!why.isEmpty()) {
            console(QStringLiteral("Failed to create log file: ") + refused + QStringLiteral("; ") + why);
            co_return;
        }
        notice = QStringLiteral("log folder not used (%1); logging to %2").arg(refused, fallback);
        console(notice);
        dir = fallback;
    }
    auto w = std::make_unique<Writer>();
    w->directory = dir;
    w->maxFileSize = m_maxFileSize;
    w->maxFiles = m_maxFiles;
    Writer* raw = w.get();
    // The thread holds a raw pointer while d owns the Writer. close joins the thread before
    // resetting d, so the Writer outlives the thread.
    w->thread = std::thread([raw] { raw->run(); });
    d = std::move(w);
    // The notice is written to the file only now, because log ignores entries until d is set.
    if (!notice.isEmpty())
        this->w(notice);
    co_return;
}

bool FileLogger::isOpen() const {
    return d != nullptr;
}

QString FileLogger::directory() const {
    return d ? d->directory : QString();
}

QString FileLogger::levelTag(Level level) {
    switch (level) {
    case Level::Verbose:
        return QStringLiteral("[V]");
    case Level::Debug:
        return QStringLiteral("[D]");
    case Level::Info:
        return QStringLiteral("[I]");
    case Level::Warning:
        return QStringLiteral("[W]");
    case Level::Error:
        return QStringLiteral("[E]");
    case Level::Wtf:
        return QStringLiteral("[WTF]");
    }
    return QString();
}

QString FileLogger::formatLine(const QDateTime& time, Level level, const QString& text) {
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char(' ') + levelTag(level) +
           QLatin1Char(' ') + text + QLatin1Char('\n');
}

void FileLogger::log(Level level, const QString& text) {
    // Levels ordered below Info are dropped, and so is every entry logged before init.
    if (level < Level::Info || !d)
        return;
    // The line is formatted and encoded on the caller's thread, so the writer thread only does
    // file work. A line is the time, a space, a tag such as "[I]", a space, the text and a
    // newline.
    const QByteArray line = formatLine(Platform::clock().now(), level, text).toUtf8();
    {
        std::lock_guard lock(d->mutex);
        // Once close has begun, new entries are refused, so nothing is queued after the writer's
        // final drain.
        if (d->stopping)
            return;
        d->queue.push_back(line);
    }
    d->wake.notify_one();
}

void FileLogger::i(const QString& text) {
    log(Level::Info, text);
}

void FileLogger::w(const QString& text) {
    log(Level::Warning, text);
}

void FileLogger::e(const QString& text, const QString& error, const QString& stack) {
    QString t = text;
    // For example, e("save failed", "disk full") logs "save failed (disk full)"; a non-empty stack
    // adds a colon, a newline and the stack.
    if (!error.isEmpty())
        t += QStringLiteral(" (") + error + QLatin1Char(')');
    if (!stack.isEmpty())
        t += QStringLiteral(":\n") + stack;
    log(Level::Error, t);
}

void FileLogger::flush() {
    if (!d)
        return;
    std::unique_lock lock(d->mutex);
    // Returns at once when nothing is pending; otherwise it waits until the writer has taken every
    // queued line and finished writing its batch.
    d->drained.wait(lock, [this] { return d->queue.empty() && !d->busy; });
}

void FileLogger::close() {
    if (!d)
        return;
    {
        std::lock_guard lock(d->mutex);
        // stopping is set under the lock so it cannot interleave with a push in log. Lines already
        // queued are still written before the thread exits.
        d->stopping = true;
    }
    d->wake.notify_one();
    if (d->thread.joinable())
        d->thread.join();
    // The Writer is destroyed only after the join, so the thread never touches freed state.
    d.reset();
}

FileLogger& fLogger() {
    static FileLogger logger;
    return logger;
}
