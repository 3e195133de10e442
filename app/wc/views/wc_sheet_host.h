#pragma once

#include "app/wc/core/wc_promise.h"
#include "app/wc/roles/wc_sheet.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

// The model of one approval sheet: what `WcDataView` shows and the two buttons' steps.
class WcDataSheet : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString url READ url CONSTANT)
    Q_PROPERTY(QString desc READ desc CONSTANT)
    Q_PROPERTY(QString icon READ icon CONSTANT)
    Q_PROPERTY(QString data READ data CONSTANT)
    Q_PROPERTY(bool infoOnly READ infoOnly CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    explicit WcDataSheet(WcSheetRequest request, QObject* parent = nullptr);

    QString title() const { return m_request.title; }
    QString name() const;
    QString url() const;
    QString desc() const;
    // The first icon address, "" when the metadata has none.
    QString icon() const;
    QString data() const { return m_request.data; }
    bool infoOnly() const { return !m_request.onReject; }
    bool busy() const { return m_busy; }
    QString tag() const { return m_request.tag; }

    // The buttons: run the step (while one runs, further presses are ignored), then close the
    // sheet with its result. A step that fails leaves the sheet open.
    Q_INVOKABLE void approve();
    Q_INVOKABLE void reject();

    // Closes the sheet with `result` (also used when another sheet takes its place).
    void finish(WcStepResult result);
    WcPromise<WcStepResult> result() const { return m_result; }

Q_SIGNALS:
    void busyChanged();
    void finished();

private:
    QCoro::Task<void> run(WcStep step);

    WcSheetRequest m_request;
    bool m_busy = false;
    WcPromise<WcStepResult> m_result;
};

// Shows approval sheets over the window of the user interface, one per tag and one shared place
// for the untagged ones; a sheet opened into an occupied place takes it, and the one it replaces
// closes with no result.
class WcSheetHost : public QObject, public WcSheetPresenter {
    Q_OBJECT
public:
    WcSheetHost(QQmlEngine* engine, QQuickWindow* window, QObject* parent = nullptr);

    QCoro::Task<WcStepResult> show(WcSheetRequest request) override;

    // The sheet shown in a place ("" = untagged), or none.
    WcDataSheet* sheet(const QString& tag) const;
    QQuickItem* item(const QString& tag) const;

private:
    QQmlEngine* m_engine;
    QPointer<QQuickWindow> m_window;
    QHash<QString, QPointer<WcDataSheet>> m_sheets;
    QHash<QString, QPointer<QQuickItem>> m_items;
};

// Installs a host over the window as the program's sheet presenter.
void installWcSheetHost(QQmlEngine* engine, QQuickWindow* window);
