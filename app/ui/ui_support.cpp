/*
 * Backs the "Ui" singleton. It holds the design size and the scale factors the views use to fit
 * the window, per-system layout choices read from Os, and the animation switch. It also gives
 * clipboard access and helpers that build asset, tinted and device-badge paths. The setters emit
 * only on a real change.
 */
#include "app/ui/ui_support.h"

#include "app/base/platform/os_kind.h"

#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QStyleHints>

// Instant animations start on only when PLOVERA_INSTANT_ANIMATIONS is exactly 1.
UiSupport::UiSupport() : m_instant(qEnvironmentVariableIntValue("PLOVERA_INSTANT_ANIMATIONS") == 1) {}

UiSupport& UiSupport::instance() {
    static UiSupport* s = new UiSupport(); // lives for the whole process
    return *s;
}

int UiSupport::designWidth() const {
    return (Os::isWindows() || Os::isMacOS()) ? 400 : 375;
}
int UiSupport::designHeight() const {
    return (Os::isWindows() || Os::isMacOS()) ? 550 : 812;
}

void UiSupport::setScreenWidth(qreal w) {
    if (qFuzzyCompare(w, m_width))
        return;
    m_width = w;
    emit screenChanged();
}

void UiSupport::setScreenHeight(qreal h) {
    if (qFuzzyCompare(h, m_height))
        return;
    m_height = h;
    emit screenChanged();
}

qreal UiSupport::scaleWidth() const {
    // Example: a 750-pixel-wide window against a 375 design width gives 2.0. Before any width is
    // set (0), the factor is 1.
    return m_width > 0 ? m_width / designWidth() : 1.0;
}
qreal UiSupport::scaleHeight() const {
    return m_height > 0 ? m_height / designHeight() : 1.0;
}

bool UiSupport::desktopLayout() const {
    return Os::isDesktop();
}
bool UiSupport::frameless() const {
    return Os::isWindows() || Os::isMacOS();
}
int UiSupport::windowFlags() const {
    return int(frameless() ? Qt::Window | Qt::FramelessWindowHint : Qt::Window);
}
bool UiSupport::applePage() const {
    return Os::isMacOS() || Os::isIOS();
}
QString UiSupport::os() const {
    return Os::name(Os::current());
}

void UiSupport::setInstantAnimations(bool instant) {
    if (instant == m_instant)
        return;
    m_instant = instant;
    emit animationsChanged();
}

void UiSupport::refreshPlatform() {
    // Both signals are needed because the scale factors divide by the design size, which depends
    // on the system.
    emit platformChanged();
    emit screenChanged();
}

void UiSupport::copyText(const QString& text) {
    if (QClipboard* c = QGuiApplication::clipboard())
        c->setText(text);
}

QString UiSupport::clipboardText() const {
    QClipboard* c = QGuiApplication::clipboard();
    return c ? c->text() : QString();
}

QString UiSupport::textOverflow(const QString& text) {
    if (text.size() < 24)
        return text;
    // Example: a 30-character address becomes 13 characters: its first 6, the three dots and its
    // last 4.
    return text.left(6) + "..." + text.right(4);
}

QString UiSupport::asset(const QString& path) {
    return "image://prefetched/" + path;
}

qreal UiSupport::wheelPixels(qreal pixelDeltaY, qreal angleDeltaY) {
    if (pixelDeltaY != 0)
        return pixelDeltaY;
    // Example: one notch (120) with 3 scroll lines gives 60 pixels.
    return angleDeltaY / 120.0 * QGuiApplication::styleHints()->wheelScrollLines() * 20.0;
}

QString UiSupport::deviceIcon(const QString& platform) {
    static const QStringList drawn{QStringLiteral("android"), QStringLiteral("ios"),
                                   QStringLiteral("windows"), QStringLiteral("macos"),
                                   QStringLiteral("linux")};
    const QString name = platform.toLower();
    return QStringLiteral("assets/images/device_") + (drawn.contains(name) ? name : QStringLiteral("other")) +
           QStringLiteral(".png");
}

QString UiSupport::tinted(const QString& path, const QColor& color) {
    // HexArgb without its "#" gives the eight hex digits the tint provider reads before the slash,
    // so the colour's alpha is kept.
    return "image://tint/" + color.name(QColor::HexArgb).mid(1) + "/" + path;
}
