/*
 * Builds the ordered step list for a system from fixed rules and runs it, recording each id as it
 * goes. At step 4 the guard is asked first, and a false answer ends the run.
 */
#include "app/base/utils/startup_sequence.h"

namespace {
// Both ends are included: range("5.", 4, 7) gives 5.4, 5.5, 5.6, 5.7.
QStringList range(const QString& prefix, int from, int to) {
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << prefix + QString::number(i);
    return out;
}
} // namespace

// On Linux, for example, the list is 1, 2, 3, 4, 5.1, 5.4 to 5.7, 6.1 to 6.9, 8, 9, 10, 11.
QStringList StartupSequence::stepsFor(OsKind os) {
    const bool windows = os == OsKind::Windows;
    const bool mac = os == OsKind::MacOS;
    const bool ios = os == OsKind::IOS;
    const bool desktop = windows || mac || os == OsKind::Linux;

    QStringList s{QStringLiteral("1"), QStringLiteral("2")};
    if (desktop)
        s << QStringLiteral("3");
    // The single-instance guard on every desktop system (the phone layouts have none).
    if (desktop)
        s << QStringLiteral("4");
    s << QStringLiteral("5.1");
    if (mac)
        s << QStringLiteral("5.2");
    if (ios)
        s << QStringLiteral("5.3");
    s << range(QStringLiteral("5."), 4, 7);
    s << range(QStringLiteral("6."), 1, 9);
    if (mac)
        s << QStringLiteral("6.10");
    if (windows || mac)
        s << QStringLiteral("7");
    s << QStringLiteral("8") << QStringLiteral("9") << QStringLiteral("10") << QStringLiteral("11");
    if (windows || mac)
        s << QStringLiteral("12");
    return s;
}

void StartupSequence::set(const QString& id, Step step) {
    m_steps.insert(id, std::move(step));
}

QCoro::Task<bool> StartupSequence::run() {
    m_executed.clear();
    for (const QString& id : stepsFor(Os::current())) {
        // Recorded before the guard is asked, so a stopped start still lists "4" last.
        m_executed << id;
        if (id == QLatin1String("4") && m_guard && !m_guard())
            co_return false;
        const auto it = m_steps.constFind(id);
        // An unset or empty callable is skipped, but its id stays in the record.
        if (it != m_steps.constEnd() && *it)
            co_await (*it)();
    }
    co_return true;
}
