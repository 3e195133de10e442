#pragma once

#include <QObject>
#include <QString>

// Small services of the views ("Ui"): the clipboard, the screen-size adaptation, the layout
// choices of the running system and asset URLs.
class UiSupport : public QObject {
    Q_OBJECT
    // The design size of the screen-size adaptation: 400 x 550 on Windows and macOS, 375 x 812
    // on every other system.
    Q_PROPERTY(int designWidth READ designWidth NOTIFY platformChanged)
    Q_PROPERTY(int designHeight READ designHeight NOTIFY platformChanged)
    // The size the adaptation scales to (the main window's content size).
    Q_PROPERTY(qreal screenWidth READ screenWidth WRITE setScreenWidth NOTIFY screenChanged)
    Q_PROPERTY(qreal screenHeight READ screenHeight WRITE setScreenHeight NOTIFY screenChanged)
    Q_PROPERTY(qreal scaleWidth READ scaleWidth NOTIFY screenChanged)
    Q_PROPERTY(qreal scaleHeight READ scaleHeight NOTIFY screenChanged)
    // Windows, macOS and Linux show the desktop screens.
    Q_PROPERTY(bool desktopLayout READ desktopLayout NOTIFY platformChanged)
    // Windows and macOS windows have no system frame.
    Q_PROPERTY(bool frameless READ frameless NOTIFY platformChanged)
    // The main window's flags: a plain window, without its frame where `frameless`. (Given from
    // here: the first use of a Qt.* enumeration in QML builds the whole Qt namespace's table.)
    Q_PROPERTY(int windowFlags READ windowFlags NOTIFY platformChanged)
    // macOS and iOS stand the clipped window content inside a plain page.
    Q_PROPERTY(bool applePage READ applePage NOTIFY platformChanged)
    Q_PROPERTY(QString os READ os NOTIFY platformChanged)
    // Whether the views' animations and transitions end at once: false in the application; tests
    // set it (or PLOVERA_INSTANT_ANIMATIONS=1 in the environment) so that no check waits on a slide.
    Q_PROPERTY(
        bool instantAnimations READ instantAnimations WRITE setInstantAnimations NOTIFY animationsChanged)
    // The factor of every animation's duration in the views: 1, or 0 with instant animations.
    Q_PROPERTY(qreal motion READ motion NOTIFY animationsChanged)
public:
    static UiSupport& instance();

    int designWidth() const;
    int designHeight() const;
    qreal screenWidth() const { return m_width; }
    qreal screenHeight() const { return m_height; }
    void setScreenWidth(qreal w);
    void setScreenHeight(qreal h);
    qreal scaleWidth() const;
    qreal scaleHeight() const;
    bool desktopLayout() const;
    bool frameless() const;
    int windowFlags() const;
    bool applePage() const;
    QString os() const;
    bool instantAnimations() const { return m_instant; }
    void setInstantAnimations(bool instant);
    qreal motion() const { return m_instant ? 0.0 : 1.0; }

    Q_INVOKABLE void copyText(const QString& text);
    Q_INVOKABLE QString clipboardText() const;
    // A text of 24 or more characters becomes its first 6 characters, "..." and its last 4.
    Q_INVOKABLE static QString textOverflow(const QString& text);
    // The URL of an asset path such as "assets/images/icon_back.png": its picture decoded at the
    // size the image asks for, with its aspect ratio kept ("image://prefetched/<path>"; Qt's own
    // loading of a "qrc:/" picture loads every image-format plugin).
    Q_INVOKABLE static QString asset(const QString& path);
    // The asset painted in `color`, at the size the image asks for.
    Q_INVOKABLE static QString tinted(const QString& path, const QColor& color);
    // A mouse wheel's vertical turn in pixels: the pixel delta when the device gives one (touchpads,
    // high-resolution wheels), else the angle delta (120 a notch) as the system's scroll lines of
    // 20 pixels each. Positive when turned away from the user.
    Q_INVOKABLE static qreal wheelPixels(qreal pixelDeltaY, qreal angleDeltaY);
    // A device's platform badge, "assets/images/device_<platform>.png" for the platforms that have
    // one (written in any case), "assets/images/device_other.png" for every other or no platform.
    Q_INVOKABLE static QString deviceIcon(const QString& platform);

    // Re-reads the per-system values (after `Os::setCurrent` in tests).
    void refreshPlatform();

signals:
    void platformChanged();
    void screenChanged();
    void animationsChanged();

private:
    UiSupport();
    qreal m_width = 0;
    qreal m_height = 0;
    bool m_instant = false;
};
