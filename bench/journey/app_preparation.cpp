// The network preparation in the running application, from the tap on "Continue" on the success
// page of a new account to the first frame that shows "Successful！": the application's own start-up
// (AppMain: the real platform with the system keychain and the preferences file, the QML screens
// with their transitions and animations, the system clock), in the phone layout, against the local
// network of stand-ins, which runs on a thread of this process so that their work can be timed from
// inside. bench_journey starts this program once per run, each time in a fresh home and a private
// D-Bus session with a keyring of its own, and prints the medians.
//
// The wall time of that window is split by what the user-interface thread did at each moment.
// Either it waited in its event loop (in the main context's poll), and then it waited for what was
// under way when the poll began, in this order:
//   - a stand-in at work on a request (their busy time, measured inside them);
//   - a keychain operation (Secret Service over D-Bus to the keyring daemon);
//   - a background computation on the thread pool (key derivation and the like);
//   - a timer of the program's clock that came due (a fixed wait);
//   - a page transition that was running;
//   - nothing of the above (loopback and D-Bus latency, the pace of the spinner's frames);
// or it was out of its event loop: rendering a frame, writing the preferences file (each write is
// synced to the disk), running (its own processor time: event handling, bindings, the flows' logic)
// or blocked in some other call.
// The figures are printed as "figure <name> <ms>" and "count <name> <n>" lines for bench_journey;
// PLOVERA_BENCH_TRACE=1 writes every segment to the error output as well.
#include "standin_busy.h"
#include "tests/support/gui_support.h"
#include "tests/support/task_wait.h"
#include "tests/wiring/localnet_fixture.h"

#include "android_native_side.h"
#include "app/base/platform/keychain_secure_store.h"
#include "app/base/platform/platform.h"
#include "app/core/accounts/accounts_store.h"
#include "app/core/keys/device_keys.h"
#include "app/core/languages/translations.h"
#include "app/modules/account/network_preparation.h"
#include "app/modules/screen_support.h"
#include "main/app_main.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLibrary>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThreadPool>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>

Q_IMPORT_QML_PLUGIN(PloveraPlugin)
Q_IMPORT_QML_PLUGIN(PloveraWcPlugin)
Q_IMPORT_QML_PLUGIN(Plovera_ScreensPlugin)

namespace {

qint64 threadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The program's clock, the system's, that also answers its earliest deadline and counts the sleeps
// begun.
class WatchedClock : public SystemClock {
public:
    std::optional<qint64> earliest() const { return nextDeadline(); }
    int begun = 0;

protected:
    void sleepsChanged() override {
        if (sleepers() > m_last)
            begun += sleepers() - m_last;
        m_last = sleepers();
        SystemClock::sleepsChanged();
    }

private:
    int m_last = 0;
};

// A span of the user-interface thread's own calls (a frame, a preferences write): its wall and
// processor time, added up while the window is open.
struct CallTimes {
    qint64 wall = 0;
    qint64 cpu = 0;
    int depth = 0;
    qint64 wallSince = 0;
    qint64 cpuSince = 0;
};

struct Recorder {
    QElapsedTimer wall;
    bool on = false;
    bool trace = qEnvironmentVariableIntValue("PLOVERA_BENCH_TRACE") == 1;
    std::map<std::string, qint64> ns; // the figures of the window, in nanoseconds
    std::map<std::string, int> counts;

    WatchedClock* clock = nullptr;
    std::function<bool()> transitionRunning;

    int keychainPending = 0;
    qint64 keychainSince = 0;
    CallTimes frames;
    CallTimes prefs;

    // The segment that the next poll's begin (a run) or end (a wait) closes.
    qint64 segWall = 0;
    qint64 segCpu = 0;
    qint64 segBusy = 0;
    CallTimes segFrames;
    CallTimes segPrefs;
    const char* waitingFor = "wait_other";

    void add(const char* name, qint64 v) { ns[name] += v; }

    void mark() {
        segWall = wall.nsecsElapsed();
        segCpu = threadCpuNs();
        segBusy = StandinBusy::nanos();
        segFrames = frames;
        segPrefs = prefs;
    }

    void start() {
        on = true;
        mark();
    }

    // The thread was out of its event loop since the mark.
    void closeRun() {
        const qint64 span = wall.nsecsElapsed() - segWall;
        const qint64 cpu = std::clamp<qint64>(threadCpuNs() - segCpu, 0, span);
        const qint64 frameWall = std::clamp<qint64>(frames.wall - segFrames.wall, 0, span);
        const qint64 prefsWall = std::clamp<qint64>(prefs.wall - segPrefs.wall, 0, span - frameWall);
        const qint64 callsCpu = (frames.cpu - segFrames.cpu) + (prefs.cpu - segPrefs.cpu);
        const qint64 rest = span - frameWall - prefsWall;
        const qint64 ownCpu = std::clamp<qint64>(cpu - callsCpu, 0, rest);
        add("run_frames", frameWall);
        add("run_prefs", prefsWall);
        add("run_client", ownCpu);
        add("run_blocked", rest - ownCpu);
        if (trace)
            std::fprintf(stderr, "trace %9.3f run  %7.3f frames %7.3f prefs %7.3f cpu %7.3f\n",
                         double(segWall) / 1e6, double(span) / 1e6, double(frameWall) / 1e6,
                         double(prefsWall) / 1e6, double(ownCpu) / 1e6);
    }

    // The thread waited in its event loop since the mark.
    void closeWait(bool timedOut) {
        const qint64 span = wall.nsecsElapsed() - segWall;
        const qint64 standins = std::clamp<qint64>(StandinBusy::nanos() - segBusy, 0, span);
        const char* what = waitingFor;
        if (timedOut && std::string(what) == "wait_other" && clock && clock->earliest() &&
            *clock->earliest() <= clock->nowMs() + 1)
            what = "wait_timer";
        add("wait_standins", standins);
        add(what, span - standins);
        if (trace)
            std::fprintf(stderr, "trace %9.3f wait %7.3f standins %7.3f then %s\n", double(segWall) / 1e6,
                         double(span) / 1e6, double(standins) / 1e6, what);
    }

    void pollBegin() {
        if (!on)
            return;
        closeRun();
        mark();
        if (keychainPending > 0)
            waitingFor = "wait_keychain";
        else if (QThreadPool::globalInstance()->activeThreadCount() > 0)
            waitingFor = "wait_background";
        else if (transitionRunning && transitionRunning())
            waitingFor = "wait_transition";
        else
            waitingFor = "wait_other";
    }

    void pollEnd(bool timedOut) {
        if (!on)
            return;
        closeWait(timedOut);
        mark();
    }

    // Ends the window (out of the event loop, in the frame that showed the result).
    void stop() {
        closeRun();
        on = false;
    }

    void callBegin(CallTimes& c) {
        if (c.depth++ == 0) {
            c.wallSince = wall.nsecsElapsed();
            c.cpuSince = threadCpuNs();
        }
    }
    void callEnd(CallTimes& c) {
        if (c.depth > 0 && --c.depth == 0) {
            c.wall += wall.nsecsElapsed() - c.wallSince;
            c.cpu += threadCpuNs() - c.cpuSince;
        }
    }

    void keychainBegin(const char* kind, const QString& key) {
        if (trace && on)
            std::fprintf(stderr, "trace %9.3f keychain %s %s\n", double(wall.nsecsElapsed()) / 1e6, kind,
                         qPrintable(key));
        if (on)
            ++counts[std::string("keychain_") + kind];
        if (keychainPending++ == 0)
            keychainSince = wall.nsecsElapsed();
    }
    void keychainEnd() {
        if (--keychainPending == 0 && on)
            add("keychain_wall", wall.nsecsElapsed() - keychainSince);
    }
};

Recorder g_rec;

// The main context's poll: the user-interface thread waits for events only in here.
GPollFunc g_systemPoll = nullptr;
gint watchedPoll(GPollFD* fds, guint count, gint timeout) {
    g_rec.pollBegin();
    const gint ready = g_systemPoll(fds, count, timeout);
    g_rec.pollEnd(ready == 0 && timeout >= 0);
    return ready;
}

// The system keychain, with every operation noted while it is under way (key names only).
class WatchedStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        g_rec.keychainBegin("reads", key);
        std::optional<QString> value;
        try {
            value = co_await m_inner.read(key);
        } catch (...) {
            g_rec.keychainEnd();
            throw;
        }
        g_rec.keychainEnd();
        co_return value;
    }
    QCoro::Task<void> write(QString key, QString value) override {
        g_rec.keychainBegin("writes", key);
        try {
            co_await m_inner.write(key, value);
        } catch (...) {
            g_rec.keychainEnd();
            throw;
        }
        g_rec.keychainEnd();
    }
    QCoro::Task<void> remove(QString key) override {
        g_rec.keychainBegin("removes", key);
        try {
            co_await m_inner.remove(key);
        } catch (...) {
            g_rec.keychainEnd();
            throw;
        }
        g_rec.keychainEnd();
    }
    QCoro::Task<void> replace(QString key, QString value) override {
        g_rec.keychainBegin("replaces", key);
        try {
            co_await m_inner.replace(key, value);
        } catch (...) {
            g_rec.keychainEnd();
            throw;
        }
        g_rec.keychainEnd();
    }
    QCoro::Task<void> removeAll() override {
        g_rec.keychainBegin("removes", QStringLiteral("(all)"));
        try {
            co_await m_inner.removeAll();
        } catch (...) {
            g_rec.keychainEnd();
            throw;
        }
        g_rec.keychainEnd();
    }

private:
    KeychainSecureStore m_inner;
};

// The preferences file, with the time of every write noted.
class WatchedPreferences : public Preferences {
public:
    explicit WatchedPreferences(const QString& file) : m_inner(file) {}
    std::optional<QVariant> value(const QString& key) const override { return m_inner.value(key); }
    void setValue(const QString& key, const QVariant& value) override {
        note();
        g_rec.callBegin(g_rec.prefs);
        m_inner.setValue(key, value);
        g_rec.callEnd(g_rec.prefs);
    }
    bool remove(const QString& key) override {
        note();
        g_rec.callBegin(g_rec.prefs);
        const bool ok = m_inner.remove(key);
        g_rec.callEnd(g_rec.prefs);
        return ok;
    }
    bool clear() override {
        note();
        g_rec.callBegin(g_rec.prefs);
        const bool ok = m_inner.clear();
        g_rec.callEnd(g_rec.prefs);
        return ok;
    }
    QStringList keys() const override { return m_inner.keys(); }

private:
    static void note() {
        if (g_rec.on)
            ++g_rec.counts["preference_writes"];
    }
    SettingsPreferences m_inner;
};

// Calls a function for a signal that is only known by name (a type of Qt's own controls).
class Relay : public QObject {
    Q_OBJECT
public:
    explicit Relay(std::function<void()> f) : m_f(std::move(f)) {}
public Q_SLOTS:
    void fire() { m_f(); }

private:
    std::function<void()> m_f;
};

[[noreturn]] void quit(int code, const char* why = nullptr) {
    if (why)
        std::fprintf(stderr, "bench_journey_app: %s\n", why);
    std::fflush(stdout);
    std::fflush(stderr);
    // The keyring's session ends with this process; nothing of it is needed any more.
    std::_Exit(code);
}

// A non-visual object of the scene (a page's controller) by its object name.
QObject* findObject(QQuickWindow* window, const QString& name) {
    for (QQuickItem* item : Gui::itemsWhere(window, [](QQuickItem*) { return true; }))
        for (QObject* child : item->children())
            if (child->objectName() == name)
                return child;
    return nullptr;
}

void figure(const char* name, qint64 nanos) {
    std::printf("figure %s %.3f\n", name, double(nanos) / 1e6);
}

} // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    g_rec.wall.start();
    QGuiApplication qapp(argc, argv);
    if (qEnvironmentVariable("PLOVERA_BENCH_KEYRING") != QLatin1String("session"))
        quit(2, "no private keyring session");
    const QString root = qEnvironmentVariable("PLOVERA_BENCH_ROOT");
    if (root.isEmpty())
        quit(2, "PLOVERA_BENCH_ROOT is not set");

    LocalnetFixture net;
    QString error;
    if (!net.start(root + QStringLiteral("/localnet"), &error))
        quit(1, qPrintable(error));

    AppMain::prepareProcess(std::make_shared<SocketPairTunDevice>()); // no real tunnel is opened
    // The same store and file as the application's, watched.
    Platform::setSecureStore(std::make_shared<WatchedStore>());
    Platform::setPreferences(std::make_shared<WatchedPreferences>(Platform::directories().appSupport() +
                                                                  QStringLiteral("/preferences.ini")));
    auto clock = std::make_shared<WatchedClock>();
    g_rec.clock = clock.get();
    Platform::setClock(clock);

    AppMain app(qapp, {}, sinceStart);
    TestWait::run(app.start());
    QQuickWindow* window = app.window();
    if (!window)
        quit(1, "the application made no window");

    // The engine stand-in reports its work to the same clock as the network's stand-ins.
    QLibrary engine(QStringLiteral(BREVOX_PATH));
    using SetHooks = void (*)(void (*)(), void (*)());
    if (const auto setHooks = reinterpret_cast<SetHooks>(engine.resolve("BrevoxSetBusyHooks")))
        setHooks(&StandinBusy::enter, &StandinBusy::leave);

    // The start-up router opens the first-run guide of a fresh installation.
    if (!Gui::waitPage(window, QStringLiteral("guideView"), 30000))
        quit(1, "the first-run guide did not open");

    // The account road up to the success page, as its pages do it: the local password, the new
    // words, then the success page, which makes this installation's new device key pair.
    TestWait::run(DeviceKeys::setDeviceLocalPwd(QStringLiteral("Bench-pass-1")));
    const std::optional<QString> words = TestWait::run(AccountsStore::shared()->createMnemonic());
    if (!words)
        quit(1, "no words were made");
    Screens::push(QStringLiteral("account/CreateSuccessPage"), {{QStringLiteral("mnemonic"), *words}});
    if (!Gui::waitPage(window, QStringLiteral("createSuccessPage"), 30000) ||
        !Gui::waitUntil(
            [&] { return !Gui::textOf(Gui::find(window, QStringLiteral("successAddress"))).isEmpty(); },
            QStringLiteral("the account address"), 30000))
        quit(1, "the success page did not show the address");
    QQuickItem* button = Gui::visibleItem(window, QStringLiteral("continueButton"));
    if (!button || !Gui::waitSettled(window) || !Gui::waitStill(button))
        quit(1, "the continue button did not settle");
    if (!Gui::waitUntil([] { return g_rec.keychainPending == 0; }, QStringLiteral("the keychain"), 30000))
        quit(1, "a keychain operation did not end");

    // The page transitions of the window's page stack.
    QQuickItem* pageStack = Gui::find(window, QStringLiteral("pageStack"));
    if (!pageStack)
        quit(1, "no page stack");
    g_rec.transitionRunning = [window] { return !Gui::pagesSettled(window); };
    // The window's page transition: when it began and ended.
    qint64 transitionFrom = -1;
    qint64 transitionTo = -1;
    Relay busyRelay([&] {
        const bool busy = pageStack->property("busy").toBool();
        if (busy && g_rec.on && transitionFrom < 0) {
            transitionFrom = g_rec.wall.nsecsElapsed();
            ++g_rec.counts["transitions"];
        } else if (!busy && transitionFrom >= 0 && transitionTo < 0) {
            transitionTo = g_rec.wall.nsecsElapsed();
        }
    });
    QObject::connect(pageStack, SIGNAL(busyChanged()), &busyRelay, SLOT(fire()));

    // Frames rendered on this thread: from the animations' step to the swap.
    const bool framesHere = qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen");
    QObject::connect(
        window, &QQuickWindow::afterAnimating, window,
        [framesHere] {
            // A step of the animations that renders nothing is no frame: the next one starts afresh.
            if (framesHere && g_rec.on) {
                g_rec.frames.depth = 0;
                g_rec.callBegin(g_rec.frames);
            }
        },
        Qt::DirectConnection);

    // The phases: the tap handled (the page built and its run started), step one done, the result
    // set, the result on screen.
    qint64 handledAt = -1, stepOneAt = -1, resultAt = -1, shownAt = -1;
    QEventLoop done;
    bool failed = false;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            if (!g_rec.on)
                return;
            if (framesHere)
                g_rec.callEnd(g_rec.frames);
            ++g_rec.counts["frames"];
            if (resultAt < 0 || shownAt >= 0)
                return;
            QQuickItem* text = Gui::visibleItem(window, QStringLiteral("resultText"));
            if (text && Gui::textOf(text) == Translations::text(QStringLiteral("login_successful"))) {
                shownAt = g_rec.wall.nsecsElapsed();
                g_rec.stop();
                done.quit();
            }
        },
        Qt::AutoConnection);

    g_systemPoll = g_main_context_get_poll_func(g_main_context_default());
    g_main_context_set_poll_func(g_main_context_default(), &watchedPoll);

    // The tap.
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    const int sleepsBefore = clock->begun;
    g_rec.start();
    const qint64 tapAt = g_rec.wall.nsecsElapsed();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    handledAt = g_rec.wall.nsecsElapsed();
    auto* controller = qobject_cast<CreateBlockchainController*>(
        findObject(window, QStringLiteral("createBlockchainController")));
    if (!controller)
        quit(1, "the tap opened no network preparation");
    const auto onState = [&] {
        if (!g_rec.on)
            return;
        if (controller->stepOneStatus() == 1 && stepOneAt < 0)
            stepOneAt = g_rec.wall.nsecsElapsed();
        if (controller->overallStatus() == 1 && resultAt < 0) {
            resultAt = g_rec.wall.nsecsElapsed();
            window->update();
        } else if (controller->overallStatus() == 2) {
            failed = true;
            g_rec.stop();
            done.quit();
        }
    };
    QObject::connect(controller, &CreateBlockchainController::stateChanged, window, onState);
    onState();
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &done, [&] {
        failed = true;
        done.quit();
    });
    limit.start(120000);
    done.exec();
    g_main_context_set_poll_func(g_main_context_default(), g_systemPoll);
    if (failed)
        quit(1, "the network preparation failed or did not end");
    // The page transition may still run when the result shows: its whole length, for the report.
    if (transitionFrom >= 0) {
        Gui::waitUntil([&] { return transitionTo >= 0; }, QStringLiteral("the page transition"));
        g_rec.add("transition_wall", transitionTo - transitionFrom);
        g_rec.add("transition_in_window", std::min(transitionTo, shownAt) - transitionFrom);
    }
    // The result on a page that stands still: the later of the two ends.
    figure("settled", std::max(shownAt, transitionTo) - tapAt);
    g_rec.counts["sleeps"] = clock->begun - sleepsBefore;

    figure("total", shownAt - tapAt);
    figure("phase_tap", handledAt - tapAt);
    figure("phase_step_one", stepOneAt - handledAt);
    figure("phase_step_two", resultAt - stepOneAt);
    figure("phase_shown", shownAt - resultAt);
    for (const auto& [name, value] : g_rec.ns)
        figure(name.c_str(), value);
    for (const auto& [name, n] : g_rec.counts)
        std::printf("count %s %d\n", name.c_str(), n);
    quit(0);
}

#include "app_preparation.moc"
