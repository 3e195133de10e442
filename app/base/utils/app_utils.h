#pragma once

#include "app/base/config/app_config.h"
#include "app/base/platform/url_launcher.h"

#include <QCoroTask>
#include <QString>

#include <functional>

#include <memory>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>

class SecureStorage;
class SettingsStore;

// A failure whose text is the message the screen shows.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The process-wide services, created once at start-up and kept for the life of the process, and
// the program's small shared questions.
class AppUtils {
public:
    AppUtils() = delete;

    static std::shared_ptr<AppConfig> appConfig;
    static NetworkInfo networkInfo;
    static SecureStorage* secureDataStore;
    static std::shared_ptr<SettingsStore> settingsStore;

    // Services of other areas (key store, signing gateway, passcode store, accounts), registered
    // by type at start-up and found by type.
    template <class T> static void setService(std::shared_ptr<T> service) {
        services()[std::type_index(typeid(T))] = std::move(service);
    }
    template <class T> static T* service() {
        auto it = services().find(std::type_index(typeid(T)));
        return it == services().end() ? nullptr : static_cast<T*>(it->second.get());
    }
    template <class T> static std::shared_ptr<T> sharedService() {
        auto it = services().find(std::type_index(typeid(T)));
        return it == services().end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }
    // Drops every service (tests).
    static void resetServices();

    // Shows a toast; an empty text shows nothing.
    static void showToasts(const QString& text);

    // Whether local authentication can be offered: on macOS whether the system supports device
    // authentication, elsewhere whether the passcode store reports at least one biometric method.
    // Failures count as none. The answers come from the two queries below, which the passcode area
    // installs; an unset query answers false.
    static QCoro::Task<bool> isLocalAuthEnable();
    static std::function<QCoro::Task<bool>()> deviceAuthSupported;
    static std::function<QCoro::Task<int>()> availableBiometricCount;

    // Whether the engine's local API answers, and whether network data is read from the center's
    // network map instead of the engine. The probes live in the HTTP layer (`EngineProbe`), which
    // start-up installs here; an unset probe answers false.
    static QCoro::Task<bool> isPortActive();
    static QCoro::Task<bool> isApiSource();
    static std::function<QCoro::Task<bool>()> portActiveProbe;
    static std::function<QCoro::Task<bool>()> apiSourceProbe;

    // iOS or macOS.
    static bool isApple();
    // The macOS network-extension mode, which this program does not use.
    static bool isMacWithNe();
    // iOS, or macOS with the network extension: true on iOS only.
    static bool isAppleWithNe();
    // macOS: the tunnel runs through the privileged helper of the native side.
    static bool isMacWithHelper();

    // A text of 24 or more characters becomes its first 6 characters, "..." and its last 4.
    static QString textOverflow(const QString& text);
    // The part before the first "/"; a text without "/" is returned unchanged.
    static QString ipPntercept(const QString& text);

private:
    static std::unordered_map<std::type_index, std::shared_ptr<void>>& services();
};

// Opens `url` in the system's external browser; throws AppError "Could not launch <url>" when
// the system cannot open it. `failedLater` hears of a failure the system reports afterwards.
void launchInBrowser(const QString& url, UrlLauncher::LateFailure failedLater = {});
