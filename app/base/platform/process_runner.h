#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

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
};

// The real runner on QProcess.
class QProcessRunner : public ProcessRunner {
public:
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments, int timeoutMs = 30000) override;
    bool startDetached(const QString& program, const QStringList& arguments) override;
};
