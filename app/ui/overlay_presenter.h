#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>

// The toast layer and the loading overlay as the QML shell draws them ("Overlays").
//
// Toasts: a non-empty text is shown for 2500 ms (of the injectable clock); an empty text shows
// nothing; a new toast never dismisses one already shown, so several may stand at once.
// Loading overlay: visible while at least one loading session is open; it blocks input to the
// page below. `showLoading` adds the minimum display time and the time-out.
class OverlayPresenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList toasts READ toasts NOTIFY toastsChanged)
    Q_PROPERTY(bool loadingVisible READ loadingVisible NOTIFY loadingChanged)
    Q_PROPERTY(QString loadingMessage READ loadingMessage NOTIFY loadingChanged)
public:
    static constexpr int toastDurationMs = 2500;
    static constexpr int defaultMinDisplayMs = 1000;
    static constexpr int defaultTimeoutMs = 60000;

    static OverlayPresenter& instance();

    // Each toast as {id, text}, oldest first.
    QVariantList toasts() const { return m_toasts; }
    Q_INVOKABLE void showToast(const QString& text);

    bool loadingVisible() const { return !m_sessions.isEmpty(); }
    QString loadingMessage() const;
    // Opens a loading session and answers its id; `closeLoading` with an unknown or already
    // closed id does nothing.
    int openLoading(const QString& message = QStringLiteral("loading..."));
    void closeLoading(int id);

    // Shows the loading overlay and answers the function that closes it: the close waits until
    // the overlay has been shown for `minDisplayMs`; the overlay closes by itself after
    // `timeoutMs` when nobody closed it before.
    using Dismiss = std::function<QCoro::Task<void>()>;
    Dismiss showLoading(int minDisplayMs = defaultMinDisplayMs, int timeoutMs = defaultTimeoutMs,
                        const QString& message = QStringLiteral("loading..."));

    // From QML: opens a session as `showLoading` does and answers its id; `dismissLoading(id)`
    // closes it once the minimum time has passed.
    Q_INVOKABLE int showLoadingFromQml(int minDisplayMs = defaultMinDisplayMs,
                                       int timeoutMs = defaultTimeoutMs);
    Q_INVOKABLE void dismissLoading(int id);

    // Closes everything at once (tests).
    void reset();

signals:
    void toastsChanged();
    void loadingChanged();

private:
    OverlayPresenter() = default;
    QCoro::Task<void> expireToast(int id);
    QCoro::Task<void> timeoutSession(int id, int timeoutMs);

    QVariantList m_toasts;
    struct Session {
        int id;
        QString message;
    };
    QList<Session> m_sessions;
    QHash<int, Dismiss> m_qmlDismiss;
    int m_nextId = 1;
};
