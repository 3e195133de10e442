/*
 * Builds the app's light and dark colors and text styles from one process-wide dark flag and the
 * current system, and stores the chosen theme mode. getLocalThemeModel turns the stored mode into
 * that flag, asking an injected provider or the system palette when the mode is 0. setDark,
 * refreshPlatform and locale changes all emit changed, so every bound property is read again.
 */
#include "app/core/theme/app_theme.h"

#include "app/base/platform/os_kind.h"
#include "app/base/platform/platform.h"
#include "app/base/utils/file_logger.h"
#include "app/core/languages/translations.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

const QString kThemeKey = QStringLiteral("STORAGE_KEY_THEME");

// Function-local static holding the injected dark-mode provider; it stays empty unless
// setSystemDarkProvider is called, and then systemIsDark falls back to the palette.
std::function<bool()>& darkProvider() {
    static std::function<bool()> provider;
    return provider;
}

QColor blackAlpha(double a) {
    return QColor::fromRgbF(0, 0, 0, float(a));
}
QColor whiteAlpha(double a) {
    return QColor::fromRgbF(1, 1, 1, float(a));
}

TextStyle style(QColor c, qreal size, int weight = 400) {
    return TextStyle{std::move(c), size, weight};
}

} // namespace

AppTheme::AppTheme() {
    // The theme list names follow the language.
    connect(&Translations::instance(), &Translations::localeChanged, this, &AppTheme::changed);
}

AppTheme& AppTheme::instance() {
    static AppTheme* t = new AppTheme(); // lives for the whole process
    return *t;
}

// Setting the current value again returns early, so no changed signal is emitted and no view
// redraws.
void AppTheme::setDark(bool dark) {
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit changed();
}

// Linux, iOS and Android all count as not desktop here.
bool AppTheme::isDesktop() const {
    return Os::isWindows() || Os::isMacOS();
}

// Emits changed without touching m_dark, so bindings re-read isDesktop, the background roles and
// the font family for the new system.
void AppTheme::refreshPlatform() {
    emit changed();
}

// Example: dark on Windows gives 0xFF1C1C1C, dark on Linux 0xFF151515, light on macOS white.
QColor AppTheme::scaffoldBackground() const {
    if (m_dark)
        return QColor(isDesktop() ? 0xFF1C1C1C : 0xFF151515);
    return isDesktop() ? QColor(Qt::white) : QColor(0xFFE9ECEF);
}

QColor AppTheme::backgroundColor() const {
    if (m_dark)
        return QColor(0xFF242424);
    return isDesktop() ? QColor(0xFFE9ECEF) : QColor(Qt::white);
}

QColor AppTheme::unselectedControlColor() const {
    return m_dark ? QColor(0xFF2A2A2A) : QColor(Qt::white);
}
QColor AppTheme::iconColor() const {
    return m_dark ? QColor(Qt::white) : QColor(Qt::black);
}
QColor AppTheme::appBarBackground() const {
    return m_dark ? QColor(0xFF151515) : QColor(0xFFE9ECEF);
}
QColor AppTheme::appBarTitleColor() const {
    return m_dark ? QColor(Qt::white) : QColor(Qt::black);
}
QColor AppTheme::schemePrimary() const {
    return m_dark ? QColor(0xFFBB86FC) : QColor(0xFF6200EE);
}
QColor AppTheme::schemeSecondary() const {
    return QColor(0xFF03DAC6);
}
QColor AppTheme::schemeError() const {
    return m_dark ? QColor(0xFFCF6679) : QColor(0xFFB00020);
}

TextStyle AppTheme::titleLarge() const {
    return style(m_dark ? QColor(Qt::white) : blackAlpha(0.87), 36, 700);
}
TextStyle AppTheme::titleMedium() const {
    return style(m_dark ? QColor(Qt::white) : blackAlpha(0.87), 22, 600);
}
TextStyle AppTheme::headlineLarge() const {
    return style(m_dark ? QColor(Qt::white) : blackAlpha(0.87), 18, 500);
}
TextStyle AppTheme::headlineMedium() const {
    return style(m_dark ? whiteAlpha(0.8) : blackAlpha(0.87), 16, 500);
}
TextStyle AppTheme::headlineSmall() const {
    return style(m_dark ? whiteAlpha(0.5) : blackAlpha(0.54), 12);
}
TextStyle AppTheme::displayMedium() const {
    return style(m_dark ? whiteAlpha(0.3) : blackAlpha(0.38), 14);
}
TextStyle AppTheme::bodyMedium() const {
    return style(m_dark ? whiteAlpha(0.8) : blackAlpha(0.87), 14, 400);
}
TextStyle AppTheme::bodySmall() const {
    return style(m_dark ? whiteAlpha(0.8) : blackAlpha(0.87), 12);
}

QString AppTheme::textFontFamily() const {
    // Linux, Android and any other value fall through to the shared CJK font after the switch.
    switch (Os::current()) {
    case OsKind::Windows:
        return QStringLiteral("Microsoft YaHei");
    case OsKind::MacOS:
    case OsKind::IOS:
        return QStringLiteral("PingFang SC");
    case OsKind::Linux:
    case OsKind::Android:
        break;
    }
    return QStringLiteral("Noto Sans CJK SC");
}

// Titles are translated on each call, so the changed signal emitted on a locale change hands views
// the list in the new language.
QVariantList AppTheme::themeList() const {
    return {
        QVariantMap{{"title", Translations::text("follow_system")}, {"themeType", 0}},
        QVariantMap{{"title", Translations::text("theme_dark")}, {"themeType", 1}},
        QVariantMap{{"title", Translations::text("theme_light")}, {"themeType", 2}},
    };
}

int AppTheme::getTheme() {
    return Platform::preferences().getInt(kThemeKey).value_or(0);
}

void AppTheme::saveTheme(int mode) {
    Platform::preferences().setInt(kThemeKey, mode);
}

// Only mode 0 consults the system; 1 is dark and any other nonzero value is light. Example: a
// stored 2 gives setDark(false).
void AppTheme::getLocalThemeModel() {
    const int mode = getTheme();
    if (mode != 0) {
        setDark(mode == 1);
        return;
    }
    const bool dark = systemIsDark();
    // Recorded in the file log: a normal start keeps the terminal quiet.
    fLogger().i(QStringLiteral("darkMode == ") + (dark ? QStringLiteral("true") : QStringLiteral("false")));
    setDark(dark);
}

// Checked in order: an injected provider, then false without a GUI application, since there is no
// palette to read. Otherwise a window background darker than its text means dark: background
// lightness 30 against text lightness 220 gives true.
bool AppTheme::systemIsDark() {
    const auto& provider = darkProvider();
    if (provider)
        return provider();
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QPalette pal = QGuiApplication::palette();
    return pal.color(QPalette::Window).lightness() < pal.color(QPalette::WindowText).lightness();
}

// Passing an empty function restores the palette check.
void AppTheme::setSystemDarkProvider(std::function<bool()> provider) {
    darkProvider() = std::move(provider);
}
