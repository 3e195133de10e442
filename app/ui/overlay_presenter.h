#pragma once

#include "app/base/utils/loading.h"
#include "app/base/utils/toaster.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

// The toast layer and the loading overlay as the QML shell draws them ("Overlays"). It only
// draws: the core decides when toasts and loading overlays appear and go (`Toaster::showToast`,
// `showLoading`, timed on `Platform::clock()`); `install()` makes this the core's toaster and
// loading overlay.
//
// Toasts stand in `toasts` until the core hides them; several may stand at once. The loading
// overlay is visible while at least one loading session is open and blocks input to the page below.
class OverlayPresenter : public QObject, public LoadingOverlay, public Toaster {
    Q_OBJECT
    Q_PROPERTY(QVariantList toasts READ toasts NOTIFY toastsChanged)
    Q_PROPERTY(bool loadingVisible READ loadingVisible NOTIFY loadingChanged)
    Q_PROPERTY(QString loadingMessage READ loadingMessage NOTIFY loadingChanged)
public:
    static OverlayPresenter& instance();
    // Installs the one presenter as the core's toaster and loading overlay.
    static void install();

    // Each toast as {id, text}, oldest first.
    QVariantList toasts() const { return m_toasts; }
    // From QML: the core's toast (`AppUtils.showToasts`).
    Q_INVOKABLE void showToast(const QString& text);

    bool loadingVisible() const { return !m_sessions.isEmpty(); }
    QString loadingMessage() const;

    // From QML: shows the core's loading overlay (`showLoading`) and answers a handle;
    // `dismissLoading(handle)` runs its dismiss function. An unknown handle does nothing.
    Q_INVOKABLE int showLoadingFromQml(int minDisplayMs = static_cast<int>(defaultLoadingMinDisplayMs),
                                       int timeoutMs = static_cast<int>(defaultLoadingTimeoutMs));
    Q_INVOKABLE void dismissLoading(int handle);

    // Drawing, called by the core.
    void show(int id, const QString& text) override;
    void hide(int id) override;
    int open(const QString& message) override;
    void close(int id) override;

    // Removes everything drawn at once (tests).
    void reset();

signals:
    void toastsChanged();
    void loadingChanged();

private:
    OverlayPresenter() = default;

    QVariantList m_toasts;
    struct Session {
        int id;
        QString message;
    };
    QList<Session> m_sessions;
    QHash<int, DismissLoading> m_qmlDismiss;
    int m_nextSessionId = 1;
    int m_nextHandle = 1;
};
