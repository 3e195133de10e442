/*
 * Runs an external program as a coroutine with its input bound to the null device, collecting the
 * exit code and both outputs. startDetached launches a program without waiting for it.
 */
#include "app/platform/process_runner.h"

#include <QCoroProcess>
#include <QProcess>

QCoro::Task<ProcessResult> QProcessRunner::run(QString program, QStringList arguments, int timeoutMs) {
    ProcessResult result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    // A program that fails to start yields the default result, with started left false.
    if (!co_await qCoro(process).start()) {
        co_return result;
    }
    result.started = true;
    if (!co_await qCoro(process).waitForFinished(timeoutMs)) {
        result.timedOut = true;
        // After a timeout the process is killed and then given up to 1000 ms to end, waiting
        // synchronously.
        process.kill();
        process.waitForFinished(1000);
    }
    // A crash or kill reports exitCode -1 instead of the process's code.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    co_return result;
}

bool QProcessRunner::startDetached(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}
