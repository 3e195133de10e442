/*
 * Runs the network diagnosis as one coroutine that updates the observable fields step by step: a
 * 2-second pause, the reachability check, a 1-second pause, the relay list, then the exit rows
 * from the stored own device record. Each pause sleeps in a scope the object owns. After every
 * await the run checks a shared alive flag and its generation number, so a newer run or the
 * object's destruction ends it quietly. `changed` fires after each step, and `finished` fires only
 * when a run reaches its end.
 */
#include "app/modules/diagnosis/diagnosis_run.h"

#include "app/base/platform/os_kind.h"
#include "app/base/platform/platform.h"
#include "app/base/stores/storage_utils.h"
#include "app/base/utils/file_logger.h"
#include "app/core/controllers/data_source.h"
#include "app/core/languages/translations.h"
#include "app/modules/diagnosis/reachability.h"
#include "app/modules/screen_support.h"

#include <exception>

namespace {

// The check's translated name followed by the translated "unavailable" text, separated by one
// space.
QString failureLine(const QString& checkKey) {
    return Translations::text(checkKey) + QLatin1Char(' ') +
           Translations::text(QStringLiteral("set_unavailable"));
}

QString field(const QVariantMap& record, const char* key) {
    return record.value(QLatin1String(key)).toString().trimmed();
}

// Answers the first key whose trimmed value is non-empty, else an empty string; for example
// {"release": " ", "productVersion": "13"} with {"release", "productVersion"} gives "13".
QString firstOf(const QVariantMap& record, std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
        const QString v = field(record, k);
        if (!v.isEmpty())
            return v;
    }
    return {};
}

} // namespace

// The summary starts as the normal-network text, so a screen shown before any run reports no
// failure.
DiagnosisRun::DiagnosisRun(Layout layout, QObject* parent)
    : ScreenController(parent), m_layout(layout),
      m_resultText(Translations::text(QStringLiteral("set_normal_net"))) {}

// The flag is cleared before the scope is dropped: dropping the scope wakes the sleeping run, and
// its `current()` check must already read false.
DiagnosisRun::~DiagnosisRun() {
    *m_alive = false;
    m_scope.reset(); // wakes a waiting run, which then ends at once
}

void DiagnosisRun::readVersions() {
    m_clientVersion = Platform::deviceInfo().packageInfo().version;
    m_systemVersion = getDeviceVersion(m_layout);
    emit changed();
}

QString DiagnosisRun::getDeviceVersion(Layout layout) {
    const DeviceInfo& info = Platform::deviceInfo();
    const QVariantMap record = info.deviceRecord();
    fLogger().i(QStringLiteral("device info: ") + deviceRecordText(record));
    const bool desktop = layout == Layout::Desktop;
    switch (Os::current()) {
    case OsKind::Android:
        return QStringLiteral("Android ") + firstOf(record, {"release", "productVersion"});
    case OsKind::MacOS:
        if (desktop)
            return firstOf(record, {"osRelease", "kernelVersion", "productVersion"});
        // A record that has a "model" key wins even when that value is empty; otherwise the
        // platform's model string is used.
        return record.contains(QStringLiteral("model")) ? field(record, "model") : info.deviceModel();
    case OsKind::Windows: {
        const QString name = firstOf(record, {"computerName", "name"});
        return desktop ? QStringLiteral("Windows ") + name : name;
    }
    case OsKind::IOS:
        return QStringLiteral("iOS ") + firstOf(record, {"systemVersion", "productVersion"});
    case OsKind::Linux:
        break;
    }
    // Linux: the distribution's name and release, else the kernel.
    const QString pretty = field(record, "prettyName");
    if (!pretty.isEmpty())
        return pretty;
    // Trimming removes the joining space when a part is missing; for example an empty kernelType
    // with kernelVersion "6.1" gives "6.1".
    return (field(record, "kernelType") + QLatin1Char(' ') + field(record, "kernelVersion")).trimmed();
}

void DiagnosisRun::restart() {
    Screens::start(toDiagnosis());
}

QCoro::Task<void> DiagnosisRun::toDiagnosis() {
    // The coroutine holds its own reference to the flag, so it can still read it after the object
    // is gone.
    const std::shared_ptr<bool> alive = m_alive;
    // Incrementing the generation makes every earlier run's `current()` answer false from its next
    // check on.
    const quint64 generation = ++m_generation;
    // A fresh scope for this run; dropping the older one ends that run's wait.
    m_scope = std::make_unique<SleepScope>();
    SleepScope* scope = m_scope.get();
    // Re-evaluated after each await, because another run may start or the object may be destroyed
    // while this one is suspended.
    auto current = [this, alive, generation] { return *alive && m_generation == generation; };

    m_isRunning = true;
    m_isChecking = true;
    m_internetStatus = Running;
    m_derpStatus = Running;
    m_resultText = Translations::text(QStringLiteral("set_normal_net"));
    emit changed();

    // A wait that answers false ends the run. Replacing or resetting `m_scope` is what wakes this
    // wait early.
    const bool waited = co_await Platform::clock().sleep(2000, scope);
    if (!waited || !current())
        co_return;

    const std::shared_ptr<ReachabilityCheck> check = ReachabilityCheck::current();
    const bool reachable = co_await check->hasConnection();
    if (!current())
        co_return;
    m_internetStatus = reachable ? Passed : Failed;
    // Only a failure replaces the summary here; a pass keeps the normal-network text set at the
    // start.
    if (!reachable)
        m_resultText = failureLine(QStringLiteral("diagnosis_net_config"));
    emit changed();

    const bool waitedAgain = co_await Platform::clock().sleep(1000, scope);
    if (!waitedAgain || !current())
        co_return;

    // A relay list that cannot be read at all counts as empty.
    bool relays = false;
    try {
        const QList<Derp> derps = co_await DataSource::getDerps();
        relays = !derps.isEmpty();
    } catch (const std::exception& e) {
        fLogger().w(QStringLiteral("diagnosis: relay list not read: ") + QString::fromUtf8(e.what()));
    }
    if (!current())
        co_return;
    m_derpStatus = relays ? Passed : Failed;
    if (!relays) {
        const QString relayLine = failureLine(QStringLiteral("universal_fu_point"));
        // When both checks failed, the summary has two lines: the network line, a newline, then
        // the relay line. When only the relays failed, it has just the relay line.
        m_resultText = m_internetStatus == Failed ? failureLine(QStringLiteral("diagnosis_net_config")) +
                                                        QLatin1Char('\n') + relayLine
                                                  : relayLine;
    }

    // The own device record; one that cannot be read counts as none.
    std::optional<TeamDevice> device;
    try {
        device = StorageUtils::getDeviceInfo();
    } catch (const std::exception&) {
        device.reset();
    }
    // A missing or unreadable record gives "no", and so does any exitNode value other than 1.
    const bool exitNode = device && device->exitNode == 1;
    m_exitNodeText =
        Translations::text(exitNode ? QStringLiteral("diagnosis_yes") : QStringLiteral("diagnosis_no"));
    const QString exitIp = device ? device->exitIp.trimmed() : QString();
    m_exitIpText = exitIp.isEmpty() ? Translations::text(QStringLiteral("diagnosis_none")) : exitIp;

    // Clearing both flags together with `finished` happens only on this path; a superseded run
    // returned earlier and leaves them to the newer run.
    m_isChecking = false;
    m_isRunning = false;
    emit changed();
    emit finished();
}
