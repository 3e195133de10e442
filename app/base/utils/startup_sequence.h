#pragma once

#include "app/base/platform/os_kind.h"

#include <QCoroTask>
#include <QHash>
#include <QStringList>

#include <functional>

// The fixed order of the start-up steps, per system. Each step is an injectable callable named by
// its number ("1", "4", "5.3", "6.10", "12"); the sequence runs the steps of `Os::current()` one
// after the other, waiting for each, and records what it ran.
//
//   1 bind the toolkit, 2 package information, 3 launch at login, 4 single-instance guard,
//   5.1-5.7 setup (silence debug output, application events, iPad, stored role and data drive,
//   file log, "env: ", "port: "), 6.1-6.10 the process-wide services, 7 desktop window,
//   8 screen size, 9 theme, 10 locale, 11 user interface, 12 window ready.
class StartupSequence {
public:
    using Step = std::function<QCoro::Task<void>()>;
    // Step 4 answers whether this process goes on (false: another instance took over).
    using Guard = std::function<bool()>;

    // The step numbers that run on `os`, in order.
    static QStringList stepsFor(OsKind os);

    // Sets the callable of a step; a step without one is recorded and skipped.
    void set(const QString& id, Step step);
    void setGuard(Guard guard) { m_guard = std::move(guard); }

    // Runs the steps of `Os::current()`. Answers false when the guard stopped the start.
    QCoro::Task<bool> run();

    // The steps run so far, in order.
    const QStringList& executed() const { return m_executed; }

private:
    QHash<QString, Step> m_steps;
    Guard m_guard;
    QStringList m_executed;
};
