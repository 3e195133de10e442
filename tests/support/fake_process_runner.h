#pragma once

#include "app/base/platform/process_runner.h"

#include <QList>
#include <QPair>

#include <functional>

// A process runner that runs nothing: it records every call and answers from `answer` (by default
// a started run with exit code 0 and no output).
class FakeProcessRunner : public ProcessRunner {
public:
    struct Call {
        QString program;
        QStringList arguments;
        bool detached = false;
    };

    QCoro::Task<ProcessResult> run(QString program, QStringList arguments, int = 30000) override {
        calls.append({program, arguments, false});
        co_return answer ? answer(program, arguments) : ok();
    }
    bool startDetached(const QString& program, const QStringList& arguments) override {
        calls.append({program, arguments, true});
        return detachedStarts;
    }
    // Recorded as a detached start; the test ends the program through `watchers`.
    bool startWatched(const QString& program, const QStringList& arguments,
                      std::function<void(const ProcessResult&)> ended) override {
        calls.append({program, arguments, true});
        if (detachedStarts)
            watchers.append(std::move(ended));
        return detachedStarts;
    }

    static ProcessResult ok() {
        ProcessResult r;
        r.started = true;
        r.exitCode = 0;
        return r;
    }

    QList<Call> calls;
    QList<std::function<void(const ProcessResult&)>> watchers;
    std::function<ProcessResult(const QString&, const QStringList&)> answer;
    bool detachedStarts = true;
};
