#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

// The outcome of one program run.
struct ProcessResult {
    bool started = false; // false: the program could not be started (missing, not executable)
    bool timedOut = false;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;

    bool succeeded() const { return started && !timedOut && exitCode == 0; }
};

// Runs outside programs with fixed argument lists: every argument is handed to the program as it is,
// never through a shell, so no text can change what is run.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;

    // Runs the program to its end (or until `timeoutMs` has passed, when it is killed).
    virtual QCoro::Task<ProcessResult> run(QString program, QStringList arguments, int timeoutMs = 30000) = 0;
    // Starts the program without waiting for it; answers whether it started.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
    // Starts the program without waiting for it and calls `ended` once with its result when it
    // ends, however long it runs (its output is dropped; the last 4 KiB of its error output are
    // kept). Answers whether it started; `ended` is not called when it did not. A runner that
    // cannot watch starts the program detached and never calls `ended`.
    virtual bool startWatched(const QString& program, const QStringList& arguments,
                              std::function<void(const ProcessResult&)> ended) {
        (void)ended;
        return startDetached(program, arguments);
    }
};

// The real runner on QProcess.
class QProcessRunner : public ProcessRunner {
public:
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments, int timeoutMs = 30000) override;
    bool startDetached(const QString& program, const QStringList& arguments) override;
    // The process is left running when the application ends before it (an opener that waits for
    // the browser it started keeps the browser open).
    bool startWatched(const QString& program, const QStringList& arguments,
                      std::function<void(const ProcessResult&)> ended) override;
};
