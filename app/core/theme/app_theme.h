#pragma once

#include "app/core/theme/text_style.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>

// The light and dark themes and the stored theme mode. One process-wide instance; every role is a
// property that follows `isDark` (and `isDesktop` for the background roles), so a switch redraws
// every bound view at once.
class AppTheme : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isDark READ isDark WRITE setDark NOTIFY changed)
    Q_PROPERTY(bool isDesktop READ isDesktop NOTIFY changed)

    Q_PROPERTY(QColor primaryColor READ primaryColor CONSTANT)
    Q_PROPERTY(QColor accentColor READ primaryColor CONSTANT)
    Q_PROPERTY(QColor scaffoldBackground READ scaffoldBackground NOTIFY changed)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor NOTIFY changed)
    Q_PROPERTY(QColor unselectedControlColor READ unselectedControlColor NOTIFY changed)
    Q_PROPERTY(QColor iconColor READ iconColor NOTIFY changed)
    Q_PROPERTY(QColor appBarBackground READ appBarBackground NOTIFY changed)
    Q_PROPERTY(QColor appBarTitleColor READ appBarTitleColor NOTIFY changed)
    Q_PROPERTY(qreal appBarTitleSize READ appBarTitleSize CONSTANT)
    Q_PROPERTY(QColor hoverColor READ hoverColor CONSTANT)
    Q_PROPERTY(QColor cursorColor READ primaryColor CONSTANT)
    Q_PROPERTY(QColor schemePrimary READ schemePrimary NOTIFY changed)
    Q_PROPERTY(QColor schemeSecondary READ schemeSecondary NOTIFY changed)
    Q_PROPERTY(QColor schemeError READ schemeError NOTIFY changed)

    Q_PROPERTY(TextStyle titleLarge READ titleLarge NOTIFY changed)
    Q_PROPERTY(TextStyle titleMedium READ titleMedium NOTIFY changed)
    Q_PROPERTY(TextStyle headlineLarge READ headlineLarge NOTIFY changed)
    Q_PROPERTY(TextStyle headlineMedium READ headlineMedium NOTIFY changed)
    Q_PROPERTY(TextStyle headlineSmall READ headlineSmall NOTIFY changed)
    Q_PROPERTY(TextStyle displayMedium READ displayMedium NOTIFY changed)
    Q_PROPERTY(TextStyle bodyMedium READ bodyMedium NOTIFY changed)
    Q_PROPERTY(TextStyle bodySmall READ bodySmall NOTIFY changed)

    // The system's Chinese font for every text, and "Inter" for button labels.
    Q_PROPERTY(QString textFontFamily READ textFontFamily NOTIFY changed)
    Q_PROPERTY(QString buttonFontFamily READ buttonFontFamily CONSTANT)
    // The three theme choices: {title, themeType} with 0 follow system, 1 dark, 2 light.
    Q_PROPERTY(QVariantList themeList READ themeList NOTIFY changed)

public:
    static AppTheme& instance();

    bool isDark() const { return m_dark; }
    void setDark(bool dark);
    // Windows and macOS (Linux uses the mobile background values).
    bool isDesktop() const;

    QColor primaryColor() const { return QColor(0xFF6F7DFF); }
    QColor scaffoldBackground() const;
    QColor backgroundColor() const;
    QColor unselectedControlColor() const;
    QColor iconColor() const;
    QColor appBarBackground() const;
    QColor appBarTitleColor() const;
    qreal appBarTitleSize() const { return 16; }
    QColor hoverColor() const { return Qt::transparent; }
    QColor schemePrimary() const;
    QColor schemeSecondary() const;
    QColor schemeError() const;

    TextStyle titleLarge() const;
    TextStyle titleMedium() const;
    TextStyle headlineLarge() const;
    TextStyle headlineMedium() const;
    TextStyle headlineSmall() const;
    TextStyle displayMedium() const;
    TextStyle bodyMedium() const;
    TextStyle bodySmall() const;

    QString textFontFamily() const;
    QString buttonFontFamily() const { return QStringLiteral("Inter"); }
    QVariantList themeList() const;

    // Stored theme mode ("STORAGE_KEY_THEME"): 0 follow the system, 1 dark, 2 light; 0 when absent.
    static int getTheme();
    static void saveTheme(int mode);
    // Reads the stored mode and sets `isDark` (mode 0: the system's dark mode at this moment).
    Q_INVOKABLE void getLocalThemeModel();

    // Whether the system is in dark mode now (from the platform palette; tests inject a value).
    static bool systemIsDark();
    static void setSystemDarkProvider(std::function<bool()> provider);

    // Re-reads the per-system values (after `Os::setCurrent` in tests).
    void refreshPlatform();

signals:
    void changed();

private:
    AppTheme();
    bool m_dark = false;
};
