#include "main/app_main.h"

#include "android_native_side.h"
#include "app/base/constant/app_constants.h"
#include "app/base/platform/os_kind.h"
#include "app/base/platform/platform.h"
#include "app/base/platform/single_instance.h"
#include "app/base/stores/logout.h"
#include "app/base/stores/passcode_store.h"
#include "app/base/utils/app_events.h"
#include "app/base/utils/app_startup.h"
#include "app/base/utils/app_utils.h"
#include "app/base/utils/file_upload.h"
#include "app/base/utils/loading.h"
#include "app/base/utils/startup_sequence.h"
#include "app/core/controllers/vpn_controller.h"
#include "app/core/keys/crypto_library.h"
#include "app/core/languages/translations.h"
#include "app/core/theme/app_theme.h"
#include "app/data/net/base_reponse_data.h"
#include "app/data/net/http_utils.h"
#include "app/data/net/interceptors.h"
#include "app/modules/account_wiring.h"
#include "app/modules/app_routes.h"
#include "app/routes/controller_registry.h"
#include "app/routes/navigator.h"
#include "app/ui/overlay_presenter.h"
#include "app/ui/ui_start.h"
#include "app/wc/views/wc_sheet_host.h"
#include "app/wiring/app_wiring.h"
#include "korvex/bridge/korvex.h"
#include "linux_native_side.h"

#include <QCoroSignal>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

namespace {

// Connects the areas that must not know each other: the HTTP layer's toasts and "Language"
// header, the engine probes of `AppUtils`, and the engine log of the log e-mail. None of these
// does anything by itself; they only decide where a later call goes.
void connectAreas() {
    NetReponseDataCheck::setToastSink([](const QString& text) { AppUtils::showToasts(text); });
    RequestInterceptor::setLanguageProvider(&Translations::currentLanguageCode);
    AppUtils::portActiveProbe = &EngineProbe::isPortActive;
    AppUtils::apiSourceProbe = &EngineProbe::isApiSource;
    FileUpload::engineLogPathProvider = []() -> QCoro::Task<QString> {
        const QString path = co_await Korvex::instance().getLogFile();
        co_return path;
    };
}

// "--quit-after-start[=<ms>]" or PLOVERA_QUIT_AFTER_START=<ms>: quit that long after the first
// frame (for start-up tests and the benchmark). PLOVERA_STARTUP_REPORT=1 prints the time to the
// first frame and the resident memory before quitting.
std::optional<int> quitAfterStart(const QStringList& args) {
    for (const QString& a : args) {
        if (a == QLatin1String("--quit-after-start"))
            return 0;
        if (a.startsWith(QLatin1String("--quit-after-start=")))
            return a.section(QLatin1Char('='), 1).toInt();
    }
    if (qEnvironmentVariableIsSet("PLOVERA_QUIT_AFTER_START"))
        return qEnvironmentVariableIntValue("PLOVERA_QUIT_AFTER_START");
    return std::nullopt;
}

qint64 residentKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The value of `key` ("Pss:", "Private_Dirty:") in the process's memory totals, in KiB; -1 where
// the system does not tell.
qint64 memoryTotalKb(const QByteArray& key) {
    QFile f(QStringLiteral("/proc/self/smaps_rollup"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The files mapped into this process (for the start-up figures), by path, from one reading of
// its memory map: the shared libraries and the font files.
struct MappedFiles {
    QList<QByteArray> libraries;
    QList<QByteArray> fonts;
};
MappedFiles mappedFiles() {
    QFile f(QStringLiteral("/proc/self/maps"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QSet<QByteArray> libraries;
    QSet<QByteArray> fonts;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QByteArray path = line.mid(slash);
        const QByteArray lower = path.toLower();
        if (lower.endsWith(".ttf") || lower.endsWith(".otf") || lower.endsWith(".ttc"))
            fonts.insert(path);
        else if (path.indexOf(".so") > 0)
            libraries.insert(path);
    }
    const auto sorted = [](const QSet<QByteArray>& set) {
        QList<QByteArray> list = set.values();
        std::sort(list.begin(), list.end());
        return list;
    };
    return {sorted(libraries), sorted(fonts)};
}

QQuickWindow* rootWindow(QQmlApplicationEngine& engine) {
    for (QObject* o : engine.rootObjects())
        if (auto* w = qobject_cast<QQuickWindow*>(o))
            return w;
    return nullptr;
}

} // namespace

struct AppMainState {
    explicit AppMainState(QGuiApplication& a) : qapp(a) {}
    QGuiApplication& qapp;
    QQmlApplicationEngine engine;
    SingleInstanceGuard guard{AppConstants::instanceName};
    QStringList arguments;
    QElapsedTimer sinceStart;
    std::optional<int> quitAfter;

    void onFirstFrame() {
        const qint64 firstFrameMs = sinceStart.elapsed();
        // On the monotonic clock every process shares: a benchmark that started this process
        // counts from its own start, the loading of the libraries before main() included.
        const qint64 firstFrameAtMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count();
        QTimer::singleShot(*quitAfter, &qapp, [this, firstFrameMs, firstFrameAtMs] {
            if (qEnvironmentVariableIntValue("PLOVERA_STARTUP_REPORT") == 1) {
                const qint64 rssKb = residentKb(); // before the reading of the library list
                const qint64 privateKb = memoryTotalKb("Private_Dirty:");
                const qint64 pssKb = memoryTotalKb("Pss:");
                const MappedFiles mapped = mappedFiles();
                const QList<QByteArray>& libraries = mapped.libraries;
                std::printf("first_frame_ms: %lld\nfirst_frame_at_ms: %lld\nrss_kb: %lld\nlibraries: %lld\n",
                            static_cast<long long>(firstFrameMs), static_cast<long long>(firstFrameAtMs),
                            static_cast<long long>(rssKb), static_cast<long long>(libraries.size()));
                std::printf("private_kb: %lld\npss_kb: %lld\n", static_cast<long long>(privateKb),
                            static_cast<long long>(pssKb));
                std::printf("library_paths: %s\n", libraries.join(' ').constData());
                std::printf("font_paths: %s\n", mapped.fonts.join(' ').constData());
                std::printf("text_font: %s\n", AppTheme::instance().textFontFamily().toUtf8().constData());
                if (QQuickWindow* w = rootWindow(engine))
                    std::printf("window: %dx%d min %dx%d\n", w->width(), w->height(), w->minimumWidth(),
                                w->minimumHeight());
                std::fflush(stdout);
            }
            QCoreApplication::quit();
        });
    }

    // Windows and macOS: the login window's size, centred on the work area of the given screen.
    static void sizeAndCentre(QQuickWindow* w, QScreen* screen) {
        w->resize(400, 550);
        if (screen)
            w->setPosition(screen->availableGeometry().center() - QPoint(200, 275));
    }

    static void bringToFront(QQuickWindow* w) {
        w->show();
        w->raise();
        w->requestActivate();
    }

    // Step 7: leave full screen, maximised or minimised; 400 x 550 centred on the primary display's
    // work area; transparent background (the screens draw their own rounded frame); shown, focused.
    static void prepareWindow(QQuickWindow* w) {
        w->setWindowStates(Qt::WindowNoState);
        sizeAndCentre(w, QGuiApplication::primaryScreen());
        w->setColor(Qt::transparent);
        w->show();
        w->requestActivate();
    }

    // Step 12: the window's minimum size and size 400 x 550, centred, titled, shown.
    void placeWindow() {
        QQuickWindow* w = rootWindow(engine);
        if (!w)
            return;
        w->setMinimumSize(QSize(400, 550));
        sizeAndCentre(w, w->screen() ? w->screen() : QGuiApplication::primaryScreen());
        w->setTitle(AppConstants::appName);
        bringToFront(w);
    }

    QString appName;

    void wireSteps(StartupSequence& seq) {
        seq.set(QStringLiteral("2"), [this]() -> QCoro::Task<void> {
            appName = AppStartup::readAppName();
            co_return;
        });
        seq.set(QStringLiteral("3"), [this]() -> QCoro::Task<void> {
            AppStartup::registerLaunchAtLogin(appName, QCoreApplication::applicationFilePath());
            co_return;
        });
        seq.setGuard([this] {
            // One instance per data folder: a second one over the same preferences and keychain
            // would log the same device in a second time.
            guard.bindToDataFolder(Platform::directories().appSupport());
            if (!guard.acquire(arguments))
                return false;
            QObject::connect(&guard, &SingleInstanceGuard::argumentsReceived, &qapp,
                             [this](const QStringList& a) {
                                 std::printf("%s\n", a.join(QLatin1Char(' ')).toLocal8Bit().constData());
                                 std::fflush(stdout);
                                 if (QQuickWindow* w = rootWindow(engine))
                                     bringToFront(w);
                             });
            return true;
        });
        auto sync = [](void (*f)()) {
            return [f]() -> QCoro::Task<void> {
                f();
                co_return;
            };
        };
        seq.set(QStringLiteral("5.1"), sync(AppStartup::silenceDebugOutput));
        seq.set(QStringLiteral("5.2"), []() -> QCoro::Task<void> {
            // The registered tunnel controller (a home screen registers it) is disconnected first
            // when it is connected or connecting; without one there is nothing to disconnect.
            AppEventHandler::instance().disconnectIfActive = []() -> QCoro::Task<void> {
                auto* vpn = ControllerRegistry::instance().find<VpnController>();
                if (vpn && (vpn->connected() || vpn->connectting()))
                    co_await vpn->disconnect();
            };
            AppEventHandler::instance().exitApp = []() -> QCoro::Task<void> {
                co_await Korvex::instance().exitApp();
            };
            QObject::connect(&Korvex::instance(), &Korvex::appEvent, &Korvex::instance(),
                             [](const QString& e) { AppEventHandler::instance().onAppEvent(e); });
            co_return;
        });
        seq.set(QStringLiteral("5.3"), sync(AppStartup::detectIPad));
        seq.set(QStringLiteral("5.4"), sync(AppStartup::loadStoredConfig));
        seq.set(QStringLiteral("5.5"), AppStartup::openFileLog);
        seq.set(QStringLiteral("5.6"), sync(AppStartup::logEnvironment));
        seq.set(QStringLiteral("5.7"), sync(AppStartup::logEnginePort));
        seq.set(QStringLiteral("6.1"), sync(AppStartup::buildConfig));
        seq.set(QStringLiteral("6.2"), sync(AppStartup::buildNetworkInfo));
        seq.set(QStringLiteral("6.4"), sync(AppStartup::buildSecureStore));
        // 6.5 and 6.6: the signing gateway (it holds its key store over the secure store and the
        // preferences).
        seq.set(QStringLiteral("6.6"), []() -> QCoro::Task<void> {
            AppWiring::buildSigningGateway();
            co_return;
        });
        // 6.7: the passcode store over the secure store; the systems built here have no biometric
        // facility.
        seq.set(QStringLiteral("6.7"), []() -> QCoro::Task<void> {
            PasscodeStore::install(std::make_shared<PasscodeStore>(std::make_shared<NoBiometrics>()));
            co_return;
        });
        // 6.8: the accounts over the gateway; it also takes the account clean-ups of logout.
        seq.set(QStringLiteral("6.8"), []() -> QCoro::Task<void> {
            AppWiring::buildAccounts();
            // The account screens, with logout's return to the first screen.
            installAccountScreens();
            LogoutHooks::instance().stopTunnel = [](int port, QString authKey) -> QCoro::Task<void> {
                co_await VpnController::stopTunnelForLogout(port, std::move(authKey));
            };
            co_return;
        });
        // 6.9, and once every service exists, the tunnel controllers' real dependencies.
        seq.set(QStringLiteral("6.9"), []() -> QCoro::Task<void> {
            AppStartup::buildSettingsStore();
            // The tunnel reaches the controllers the screens registered (the shared VpnController,
            // the home controller's list refresh) through the process-wide registry.
            AppWiring::installSeams(
                [](const QString& typeName) { return ControllerRegistry::instance().find(typeName); });
            co_return;
        });
        seq.set(QStringLiteral("6.10"), []() -> QCoro::Task<void> {
            Korvex::instance().initialize(); // not awaited; its result is ignored
            co_return;
        });
        seq.set(QStringLiteral("7"), [this]() -> QCoro::Task<void> {
            // The window is created by the user interface (step 11): its options are applied the
            // moment it exists, before its first frame.
            QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &qapp,
                             [this](QObject* object, const QUrl&) {
                                 if (auto* w = qobject_cast<QQuickWindow*>(object))
                                     prepareWindow(w);
                             });
            co_return;
        });
        seq.set(QStringLiteral("8"), [this]() -> QCoro::Task<void> {
            if (!QGuiApplication::primaryScreen())
                co_await qCoro(&qapp, &QGuiApplication::screenAdded);
        });
        seq.set(QStringLiteral("9"), []() -> QCoro::Task<void> {
            AppTheme::instance().getLocalThemeModel();
            co_return;
        });
        seq.set(QStringLiteral("10"), []() -> QCoro::Task<void> {
            Translations::instance().updateLocale(Translations::initLocale());
            co_return;
        });
        seq.set(QStringLiteral("11"), [this]() -> QCoro::Task<void> {
            OverlayPresenter::install();
            installAppRoutes();
            if (!startUserInterface(engine, QStringLiteral("/start")))
                throw std::runtime_error("the user interface could not be loaded");
            installWcSheetHost(&engine, rootWindow(engine));
            // Settings that cannot be saved: the log has the reason, the user hears it once.
            if (AppStartup::takeUnshownProblem())
                AppUtils::showToasts(Translations::text(QStringLiteral("app_settings_not_saved")));
            co_return;
        });
        seq.set(QStringLiteral("12"), [this]() -> QCoro::Task<void> {
            placeWindow();
            co_return;
        });
    }

    QCoro::Task<void> start() {
        StartupSequence seq;
        wireSteps(seq);
        bool goOn = false;
        bool uiFailed = false;
        try {
            goOn = co_await seq.run();
        } catch (const std::exception&) {
            uiFailed = true;
        }
        if (uiFailed) {
            QCoreApplication::exit(1);
            co_return;
        }
        if (!goOn) {
            QCoreApplication::exit(0); // another instance took the arguments
            co_return;
        }
        if (quitAfter) {
            QQuickWindow* w = rootWindow(engine);
            if (!w) {
                QCoreApplication::exit(0);
                co_return;
            }
            QObject::connect(
                w, &QQuickWindow::frameSwapped, &qapp, [this] { onFirstFrame(); }, Qt::SingleShotConnection);
        }
    }
};

AppMain::AppMain(QGuiApplication& app, QStringList arguments, QElapsedTimer sinceStart)
    : d(std::make_unique<AppMainState>(app)) {
    d->arguments = std::move(arguments);
    d->sinceStart = sinceStart;
    d->quitAfter = quitAfterStart(d->arguments);
}

AppMain::~AppMain() = default;

void AppMain::prepareProcess(std::shared_ptr<TunDevice> tun) {
    CryptoLibrary::initialiseForProcess();
    // The system the program behaves as; PLOVERA_OS ("windows", "macos", "linux", "android", "ios")
    // runs another system's branches on this machine (local demo, tests).
    if (OsKind os; Os::parse(qEnvironmentVariable("PLOVERA_OS"), &os))
        Os::setCurrent(os);
    QCoreApplication::setApplicationName(AppConstants::appName);
    QCoreApplication::setApplicationVersion(QStringLiteral(PLOVERA_VERSION));
    // The installed desktop entry's name: the desktop shows the window under its launcher's name
    // and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("app.plovera.Plovera"));

    AppStartup::installRealPlatform(Platform::directories().appSupport() +
                                    QStringLiteral("/preferences.ini"));
    connectAreas();
    // The native side of the channel "korvex" in this process (Linux only; elsewhere nothing).
    LinuxNativeSide::installOnHost(std::move(tun));
    // A Linux build running as a phone (PLOVERA_OS=android) answers the channel as Android does.
    AndroidNativeSide::installOnHost();
}

QCoro::Task<void> AppMain::start() {
    co_await d->start();
}

QQuickWindow* AppMain::window() const {
    return rootWindow(d->engine);
}

QQmlApplicationEngine& AppMain::engine() {
    return d->engine;
}
