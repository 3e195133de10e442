#pragma once

#include "app/core/languages/language.h"

#include <QLocale>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Keyed translations: the current locale, the lookup with its fallbacks, and the stored language.
//
// Lookup of a key: the table of the current locale ("zh_CN"); when the locale has another country,
// a table of the same language; else "en_US"; a key found nowhere is answered as the key itself.
// Every change of the locale emits `localeChanged`, which the user interface uses to redraw every
// visible text at once.
class Translations : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString locale READ localeName NOTIFY localeChanged)
public:
    static Translations& instance();

    // The text of `key` in the current locale.
    static QString text(const QString& key);
    // Same as `text` (QString keys only; literal keys should use `text`, since QObject::tr takes
    // the const char* overload).
    static QString tr(const QString& key) { return text(key); }
    // The text of `key` for the locale named `localeName` ("zh_CN", "zh_TW", "en", ...).
    static QString lookup(const QString& key, const QString& localeName);

    // The locale the texts are shown in, e.g. "zh_CN" or "en_US".
    QString localeName() const;
    QLocale locale() const { return m_locale; }
    // Switches the texts to `locale` (no change is stored).
    void updateLocale(const QLocale& locale);
    // Switches to (languageCode, countryCode); an empty country picks the language's default one.
    void updateLocale(const QString& languageCode, const QString& countryCode);

    // The stored language choice ("STORAGE_KEY_LANGUAGE"): none when nothing or no valid record
    // is stored.
    static std::optional<Language> getLanguage();
    static void saveLanguage(const Language& language);
    static bool removeLanguage();
    // The stored language as a locale, or none.
    static std::optional<QLocale> getLocale();
    // The stored language's locale, else the device locale.
    static QLocale initLocale();
    // The canonical language code of `initLocale()` for the "Language" request header
    // ("zh", "en"; deprecated codes such as "iw" come out as "he").
    static QString currentLanguageCode();

    // The device locale (the system's by default; tests inject another).
    static QLocale deviceLocale();
    static void setDeviceLocaleProvider(std::function<QLocale()> provider);

    // The name used for table lookups: language and country joined by "_".
    static QString nameOf(const QLocale& locale);

signals:
    void localeChanged();

private:
    Translations();
    QLocale m_locale;
};
