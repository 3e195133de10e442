/*
 * Runs outside programs through QProcess in three ways: awaited to the end with a time-out,
 * detached, or started and watched until it ends. The awaited run keeps its QProcess on the
 * coroutine frame, gives it an empty standard input, and reads both outputs once the program is
 * done. The watched start puts the QProcess on the heap. It keeps a rolling 4096-byte tail of
 * error output in a buffer shared by its two handlers, and the process is freed from its own
 * finished handler.
 */
#include "app/base/platform/process_runner.h"

#include <QCoroSignal>

#include <QProcess>
#include <chrono>

QCoro::Task<ProcessResult> QProcessRunner::run(QString program, QStringList arguments, int timeoutMs) {
    ProcessResult result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    // Starting is immediate (fork and exec, or a failure to find the program); only the run itself
    // is awaited.
    process.start();
    // A start that fails within 5000 ms answers started false with exitCode -1.
    if (!process.waitForStarted(5000))
        co_return result;
    result.started = true;
    // A program that ended before this point already emitted `finished`; only a running one is
    // waited for (nothing runs between the check and the connection inside qCoro).
    if (process.state() != QProcess::NotRunning) {
        const auto finished =
            co_await qCoro(&process, &QProcess::finished, std::chrono::milliseconds(timeoutMs));
        // An empty answer from qCoro means the time-out came first; the program is killed and
        // given up to a second to end, so the exit status below reflects the kill.
        if (!finished) {
            result.timedOut = true;
            process.kill();
            process.waitForFinished(1000);
        }
    }
    // A crash or a kill gives -1, so succeeded() is false whatever code the process reports.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    co_return result;
}

bool QProcessRunner::startDetached(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}

bool QProcessRunner::startWatched(const QString& program, const QStringList& arguments,
                                  std::function<void(const ProcessResult&)> ended) {
    auto* process = new QProcess();
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    auto errorTail = std::make_shared<QByteArray>();
    QObject::connect(process, &QProcess::readyReadStandardError, process, [process, errorTail] {
        errorTail->append(process->readAllStandardError());
        // Keeps the newest 4096 bytes only: after 5000 bytes have arrived, the first 904 are
        // dropped.
        if (errorTail->size() > 4096)
            errorTail->remove(0, errorTail->size() - 4096);
    });
    QObject::connect(
        process, &QProcess::finished, process,
        [process, errorTail, ended = std::move(ended)](int exitCode, QProcess::ExitStatus status) {
            errorTail->append(process->readAllStandardError());
            ProcessResult result;
            result.started = true;
            result.exitCode = status == QProcess::NormalExit ? exitCode : -1;
            // The last read may push the tail past 4096 bytes again; right(4096) keeps the newest
            // bytes.
            result.standardError = errorTail->right(4096);
            // deleteLater, because this runs inside the process's own signal.
            process->deleteLater();
            if (ended)
                ended(result);
        });
    process->start();
    // Deleting the process also removes both handlers, so `ended` is not called for a program that
    // did not start.
    if (!process->waitForStarted(5000)) {
        delete process;
        return false;
    }
    return true;
}
