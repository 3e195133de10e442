#pragma once

#include "app/core/languages/language.h"
#include "app/routes/screen_controller.h"
#include "korvex/models/derp.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// The stored language, or the follow-system entry (the first of the language list) when none is
// stored.
Language storedOrFollowSystemLanguage();

// "/general": the relay in use, the language and the theme, each leading to a screen of its own.
class GeneralController : public ScreenController {
    Q_OBJECT
    // The current language: {title, languageCode, countryCode}.
    Q_PROPERTY(QVariantMap currentLanguage READ currentLanguageMap NOTIFY currentLanguageChanged)
    // Relay rows: {regionName, isUsed}.
    Q_PROPERTY(QVariantList derpList READ derpRows NOTIFY derpListChanged)
    // The `region_name` of the used relay, "" when there is none.
    Q_PROPERTY(QString usedDerpName READ usedDerpName NOTIFY usedDerpChanged)
    Q_PROPERTY(int themeIndex READ themeIndex WRITE setThemeIndex NOTIFY themeIndexChanged)
    Q_PROPERTY(bool derpLoading READ derpLoading NOTIFY derpLoadingChanged)
    // The last relay fetch failed outright (no answer at all): the relay list shows the failure
    // line instead of its rows.
    Q_PROPERTY(bool derpFailed READ derpFailed NOTIFY derpLoadingChanged)
public:
    explicit GeneralController(QObject* parent = nullptr);
    void onInit() override;
    // Loads the relay list once the screen has drawn its first frame.
    void onReady() override;

    const Language& currentLanguage() const { return m_language; }
    QVariantMap currentLanguageMap() const;
    const QList<Derp>& derpList() const { return m_derps; }
    QVariantList derpRows() const;
    const std::optional<Derp>& usedDerp() const { return m_usedDerp; }
    QString usedDerpName() const { return m_usedDerp ? m_usedDerp->regionName : QString(); }
    int themeIndex() const { return m_themeIndex; }
    // Writes the value and tells the views, also when it is unchanged.
    void setThemeIndex(int index);
    bool derpLoading() const { return m_derpLoading; }
    bool derpFailed() const { return m_derpFailed; }

    // Loads the relay list; the used relay is the last entry whose `is_used` is 1. A fetch that
    // fails outright (the engine does not answer) is logged, ends the loading and leaves the list
    // as it was, with `derpFailed` set.
    QCoro::Task<void> getDerps();

    Q_INVOKABLE void openDerp();
    Q_INVOKABLE void openLanguage();
    Q_INVOKABLE void openTheme();
    // The language picker closed with a result: re-reads the stored language and writes the theme
    // index again with its own value.
    void languagePicked(int result);

Q_SIGNALS:
    void currentLanguageChanged();
    void derpListChanged();
    void usedDerpChanged();
    void themeIndexChanged();
    void derpLoadingChanged();

private:
    Language m_language;
    QList<Derp> m_derps;
    std::optional<Derp> m_usedDerp;
    int m_themeIndex = 0;
    bool m_derpLoading = false;
    bool m_derpFailed = false;
};

// "/derp": no state; the relay list screen reads the registered `GeneralController`.
class DerpController : public ScreenController {
    Q_OBJECT
public:
    using ScreenController::ScreenController;
};

// "/language": the language picker.
class LanguageController : public ScreenController {
    Q_OBJECT
    Q_PROPERTY(QString currentLanguageCode READ currentLanguageCode NOTIFY currentLanguageChanged)
    // The language list's entries: {title, languageCode, countryCode}.
    Q_PROPERTY(QVariantList languageList READ languageRows CONSTANT)
public:
    explicit LanguageController(QObject* parent = nullptr);
    void onInit() override;

    const Language& currentLanguage() const { return m_language; }
    QString currentLanguageCode() const { return m_language.languageCode; }
    QVariantList languageRows() const;

    // Switches every text to `language` ("default": the device's language, and the stored choice is
    // removed; else the choice is stored), then closes the picker with the result 1.
    void changeLocale(const Language& language);
    // The entry at `index` of the language list.
    Q_INVOKABLE void changeLocaleAt(int index);

Q_SIGNALS:
    void currentLanguageChanged();

private:
    Language m_language;
};

// "/theme": the theme picker (0 follow the system, 1 dark, 2 light).
class ThemeController : public ScreenController {
    Q_OBJECT
    Q_PROPERTY(int themeIndex READ themeIndex NOTIFY themeIndexChanged)
public:
    explicit ThemeController(QObject* parent = nullptr);
    void onInit() override;

    int themeIndex() const { return m_themeIndex; }
    // Sets the index here and on the registered general controller, applies the theme to the whole
    // application (type 0: the system's brightness at this moment; another unknown type leaves the
    // theme as it is) and stores the type. The picker stays open.
    Q_INVOKABLE void changeTheme(int type);

Q_SIGNALS:
    void themeIndexChanged();

private:
    int m_themeIndex = 0;
};
