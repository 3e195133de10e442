/*
 * Keeps the process-wide current locale and answers keyed texts from the generated table through a
 * chain of fallbacks. The locale starts as en_US and changes only through updateLocale, which
 * emits localeChanged when it differs. The stored language choice is kept in the platform
 * preferences under one key, as the JSON text of a Language. getLocale and initLocale turn that
 * choice into a QLocale without applying it. The device locale comes from an injectable provider,
 * else from the system.
 */
#include "app/core/languages/translations.h"

#include "app/base/platform/platform.h"
#include "app/core/languages/i18n_translations.h"

namespace {

const QString kLanguageKey = QStringLiteral("STORAGE_KEY_LANGUAGE");

// A function-local static, so the provider exists on first use whatever the order of static
// initialization; it stays empty until setDeviceLocaleProvider is called, and an empty provider
// means the system locale.
std::function<QLocale()>& deviceProvider() {
    static std::function<QLocale()> provider;
    return provider;
}

} // namespace

Translations::Translations() : m_locale(QLocale(QLocale::English, QLocale::UnitedStates)) {}

Translations& Translations::instance() {
    static Translations* t = new Translations(); // lives for the whole process
    return *t;
}

// QLocale("zh_CN") gives "zh" and "CN", hence "zh_CN"; an empty territory code leaves only the
// language code.
QString Translations::nameOf(const QLocale& locale) {
    const QString lang = QLocale::languageToCode(locale.language());
    const QString country = QLocale::territoryToCode(locale.territory());
    return country.isEmpty() ? lang : lang + "_" + country;
}

QString Translations::lookup(const QString& key, const QString& localeName) {
    QString text = I18nTranslations::text(localeName, key);
    // Only a null text counts as missing, so an empty translation is returned as it is.
    if (!text.isNull())
        return text;
    // Example: "zh_TW" misses the exact table, its language "zh" matches "zh_CN", so the Chinese
    // text is used; "fr_FR" matches no table language and falls through to "en_US".
    const QString lang = localeName.section('_', 0, 0);
    for (const QString& candidate : I18nTranslations::locales()) {
        if (candidate.section('_', 0, 0) == lang) {
            text = I18nTranslations::text(candidate, key);
            if (!text.isNull())
                return text;
        }
    }
    text = I18nTranslations::text(QStringLiteral("en_US"), key);
    return text.isNull() ? key : text;
}

QString Translations::text(const QString& key) {
    return lookup(key, instance().localeName());
}

QString Translations::localeName() const {
    return nameOf(m_locale);
}

void Translations::updateLocale(const QLocale& locale) {
    // Setting the same locale again emits nothing, so views are not redrawn needlessly.
    if (locale == m_locale)
        return;
    m_locale = locale;
    emit localeChanged();
}

void Translations::updateLocale(const QString& languageCode, const QString& countryCode) {
    updateLocale(countryCode.isEmpty() ? QLocale(languageCode) : QLocale(languageCode + "_" + countryCode));
}

std::optional<Language> Translations::getLanguage() {
    const auto text = Platform::preferences().getString(kLanguageKey);
    if (!text)
        return std::nullopt;
    return Language::fromJsonText(*text);
}

void Translations::saveLanguage(const Language& language) {
    Platform::preferences().setString(kLanguageKey, language.toJsonText());
}

bool Translations::removeLanguage() {
    return Platform::preferences().remove(kLanguageKey);
}

std::optional<QLocale> Translations::getLocale() {
    const auto language = getLanguage();
    if (!language)
        return std::nullopt;
    const QString country = language->countryCode.value_or(QString());
    return country.isEmpty() ? QLocale(language->languageCode)
                             : QLocale(language->languageCode + "_" + country);
}

QLocale Translations::initLocale() {
    // deviceLocale() is evaluated even when a stored language exists, since value_or takes its
    // fallback as an argument.
    return getLocale().value_or(deviceLocale());
}

QString Translations::currentLanguageCode() {
    return QLocale::languageToCode(initLocale().language());
}

QLocale Translations::deviceLocale() {
    const auto& provider = deviceProvider();
    return provider ? provider() : QLocale::system();
}

void Translations::setDeviceLocaleProvider(std::function<QLocale()> provider) {
    deviceProvider() = std::move(provider);
}
