/*
 * Defines the static state of AppUtils and its small platform questions. The probe and
 * authentication questions forward to std::function hooks that other areas install; until a hook
 * is set, each question answers false instead of failing. The service map is a function-local
 * static, so it already exists when any setService call runs, whatever the order of static
 * initialisation.
 */
#include "app/base/utils/app_utils.h"

#include "app/base/platform/os_kind.h"
#include "app/base/platform/platform.h"
#include "app/base/stores/settings_store.h"
#include "app/base/utils/toaster.h"

std::shared_ptr<AppConfig> AppUtils::appConfig;
NetworkInfo AppUtils::networkInfo;
SecureStorage* AppUtils::secureDataStore = nullptr;
std::shared_ptr<SettingsStore> AppUtils::settingsStore;

std::unordered_map<std::type_index, std::shared_ptr<void>>& AppUtils::services() {
    static std::unordered_map<std::type_index, std::shared_ptr<void>> map;
    return map;
}

void AppUtils::resetServices() {
    services().clear();
}

void AppUtils::showToasts(const QString& text) {
    Toaster::showToast(text);
}

std::function<QCoro::Task<bool>()> AppUtils::portActiveProbe;
std::function<QCoro::Task<bool>()> AppUtils::apiSourceProbe;

QCoro::Task<bool> AppUtils::isPortActive() {
    if (!portActiveProbe)
        co_return false;
    const bool active = co_await portActiveProbe();
    co_return active;
}

QCoro::Task<bool> AppUtils::isApiSource() {
    if (!apiSourceProbe)
        co_return false;
    const bool fromCenter = co_await apiSourceProbe();
    co_return fromCenter;
}

bool AppUtils::isApple() {
    return Os::isIOS() || Os::isMacOS();
}

bool AppUtils::isMacWithNe() {
    return false;
}

bool AppUtils::isAppleWithNe() {
    return Os::isIOS() || (Os::isMacOS() && isMacWithNe());
}

bool AppUtils::isMacWithHelper() {
    return Os::isMacOS();
}

QString AppUtils::textOverflow(const QString& text) {
    // For example, a 30-character text keeps characters 0 to 5 and 26 to 29, giving 13 characters;
    // a 23-character text is returned whole.
    if (text.size() < 24)
        return text;
    return text.left(6) + QStringLiteral("...") + text.right(4);
}

QString AppUtils::ipPntercept(const QString& text) {
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    return slash < 0 ? text : text.left(slash);
}

void launchInBrowser(const QString& url, UrlLauncher::LateFailure failedLater) {
    // The same fixed header pair is passed with every launch.
    const QMap<QString, QString> headers{
        {QStringLiteral("my_header_key"), QStringLiteral("my_header_value")}};
    // StrictMode stops the parser from correcting malformed input. A false answer from openWatched
    // becomes an AppError whose text includes the URL.
    if (!Platform::urlLauncher().openWatched(QUrl(url, QUrl::StrictMode), headers, std::move(failedLater)))
        throw AppError(QStringLiteral("Could not launch ") + url);
}

std::function<QCoro::Task<bool>()> AppUtils::deviceAuthSupported;
std::function<QCoro::Task<int>()> AppUtils::availableBiometricCount;

QCoro::Task<bool> AppUtils::isLocalAuthEnable() {
    try {
        // Each await is a statement of its own: g++ 12 mis-builds an await inside `?:`.
        if (Os::isMacOS()) {
            if (!deviceAuthSupported)
                co_return false;
            const bool supported = co_await deviceAuthSupported();
            co_return supported;
        }
        if (!availableBiometricCount)
            co_return false;
        // A count of 0 answers false and 2 answers true. An exception from either hook is caught
        // below and also answered as false.
        const int count = co_await availableBiometricCount();
        co_return count > 0;
    } catch (const std::exception&) {
        co_return false;
    }
}
