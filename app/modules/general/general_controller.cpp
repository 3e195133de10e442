/*
 * Holds the general settings screen and its language and theme pickers. The general controller
 * loads the relay list when the screen is ready and shows the stored language and theme. The
 * pickers write their choice to storage and reach the general controller through the controller
 * registry when one is registered. Picking a language goes back from the picker first and then
 * tells the general screen, which re-reads the stored language. Picking a theme updates the
 * general screen's index directly and applies the dark or light mode.
 */
#include "app/modules/general/general_controller.h"

#include "app/base/utils/file_logger.h"
#include "app/core/controllers/data_source.h"
#include "app/core/languages/translations.h"
#include "app/core/theme/app_theme.h"
#include "app/modules/screen_support.h"
#include "app/routes/controller_registry.h"
#include "app/routes/navigator.h"

#include <QDebug>
#include <QPointer>

namespace {

// A missing country code becomes an empty string in the row.
QVariantMap languageRow(const Language& l) {
    return {{QStringLiteral("title"), l.title},
            {QStringLiteral("languageCode"), l.languageCode},
            {QStringLiteral("countryCode"), l.countryCode.value_or(QString())}};
}

// Null when the general screen is not registered, so the pickers work on their own too.
GeneralController* registeredGeneral() {
    auto& registry = ControllerRegistry::instance();
    return registry.isRegistered<GeneralController>() ? registry.find<GeneralController>() : nullptr;
}

// An index outside the theme list gives an empty title.
QString themeTitle(int index) {
    const QVariantList themes = AppTheme::instance().themeList();
    return index >= 0 && index < themes.size()
               ? themes.at(index).toMap().value(QStringLiteral("title")).toString()
               : QString();
}

} // namespace

// With no stored choice, the first entry of `languageList()` is used.
Language storedOrFollowSystemLanguage() {
    const std::optional<Language> stored = Translations::getLanguage();
    return stored ? *stored : languageList().first();
}

// The first list entry is only a placeholder until `onInit` reads the stored choice.
GeneralController::GeneralController(QObject* parent)
    : ScreenController(parent), m_language(languageList().first()) {}

void GeneralController::onInit() {
    m_language = storedOrFollowSystemLanguage();
    m_themeIndex = AppTheme::getTheme();
    emit currentLanguageChanged();
    emit themeIndexChanged();
}

// Started without waiting, so the screen shows while the list loads.
void GeneralController::onReady() {
    Screens::start(getDerps());
}

QVariantMap GeneralController::currentLanguageMap() const {
    return languageRow(m_language);
}

QVariantList GeneralController::derpRows() const {
    QVariantList rows;
    for (const Derp& d : m_derps)
        rows << QVariantMap{{QStringLiteral("regionName"), d.regionName},
                            {QStringLiteral("isUsed"), d.isUsed == 1}};
    return rows;
}

void GeneralController::setThemeIndex(int index) {
    m_themeIndex = index;
    emit themeIndexChanged();
}

// The QPointer lets the coroutine notice that the controller was destroyed during the fetch and
// stop before touching it.
QCoro::Task<void> GeneralController::getDerps() {
    QPointer<GeneralController> self(this);
    m_derpLoading = true;
    m_derpFailed = false;
    emit derpLoadingChanged();
    std::optional<QList<Derp>> list;
    try {
        list = co_await DataSource::getDerps();
    } catch (const std::exception& e) {
        fLogger().w(QStringLiteral("getDerps e: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    // On failure the previous list and used relay stay as they were, and only `m_derpFailed`
    // changes.
    if (list) {
        m_derps = *list;
        emit derpListChanged();
        for (const Derp& d : m_derps) {
            // When several entries are marked used, the last one wins. When none is, the earlier
            // `m_usedDerp` stays.
            if (d.isUsed == 1)
                m_usedDerp = d;
        }
        emit usedDerpChanged();
    }
    m_derpFailed = !list;
    m_derpLoading = false;
    emit derpLoadingChanged();
}

void GeneralController::openDerp() {
    Navigator::instance().toNamed(QStringLiteral("/derp"));
}

void GeneralController::openLanguage() {
    Navigator::instance().toNamed(QStringLiteral("/language"));
}

void GeneralController::openTheme() {
    Navigator::instance().toNamed(QStringLiteral("/theme"));
}

void GeneralController::languagePicked(int result) {
    // Only the result value 1 means a language was picked; any other value changes nothing.
    if (result != 1)
        return;
    m_language = storedOrFollowSystemLanguage();
    emit currentLanguageChanged();
    // Setting the same index again re-emits `themeIndexChanged`, so bindings on the index are read
    // again under the new language.
    setThemeIndex(m_themeIndex);
    qDebug().noquote() << QStringLiteral("theme_title = ") + themeTitle(m_themeIndex);
}

LanguageController::LanguageController(QObject* parent)
    : ScreenController(parent), m_language(languageList().first()) {}

void LanguageController::onInit() {
    m_language = storedOrFollowSystemLanguage();
    emit currentLanguageChanged();
}

QVariantList LanguageController::languageRows() const {
    QVariantList rows;
    for (const Language& l : languageList())
        rows << languageRow(l);
    return rows;
}

void LanguageController::changeLocale(const Language& language) {
    m_language = language;
    emit currentLanguageChanged();
    // The "default" entry follows the device locale and removes the stored choice, so later reads
    // fall back through `storedOrFollowSystemLanguage`.
    if (language.languageCode == QLatin1String("default")) {
        Translations::instance().updateLocale(Translations::deviceLocale());
        Translations::removeLanguage();
    } else {
        Translations::instance().updateLocale(language.languageCode,
                                              language.countryCode.value_or(QString()));
        Translations::saveLanguage(language);
    }
    // Closing the picker releases this controller; the general screen (when open) gets the result.
    QPointer<GeneralController> general = registeredGeneral();
    // The QPointer becomes null if the general controller is destroyed during this navigation, and
    // then the result is dropped.
    Navigator::instance().back();
    if (general)
        general->languagePicked(1);
}

void LanguageController::changeLocaleAt(int index) {
    const QList<Language> list = languageList();
    // Indexes outside the list are ignored.
    if (index >= 0 && index < list.size())
        changeLocale(list.at(index));
}

ThemeController::ThemeController(QObject* parent) : ScreenController(parent) {}

void ThemeController::onInit() {
    m_themeIndex = AppTheme::getTheme();
    emit themeIndexChanged();
}

void ThemeController::changeTheme(int type) {
    m_themeIndex = type;
    emit themeIndexChanged();
    if (GeneralController* general = registeredGeneral())
        general->setThemeIndex(type);
    AppTheme& theme = AppTheme::instance();
    bool dark = theme.isDark();
    // Type 0 follows the system, 1 forces dark and 2 forces light. Any other type keeps the
    // current mode but is still saved.
    if (type == 0) {
        dark = AppTheme::systemIsDark();
        fLogger().i(QStringLiteral("darkMode == ") +
                    (dark ? QStringLiteral("true") : QStringLiteral("false")));
    } else if (type == 1) {
        dark = true;
    } else if (type == 2) {
        dark = false;
    }
    // Every bound view follows the theme's change signal at once.
    theme.setDark(dark);
    AppTheme::saveTheme(type);
}
