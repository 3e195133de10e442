/*
 * Shows approval sheets as QML items over the window and turns the user's button press into the
 * awaited result of show. show builds a WcDataSheet model from the request, creates WcDataView.qml
 * with it as the sheet property, places the item in the window's content item and records both
 * under the request's tag, then awaits the model's promise. A button runs its step through run,
 * and a successful step settles that promise through finish. The finished handler then drops the
 * tag entries and schedules the model, and with it the item, for deletion.
 */
#include "app/wc/views/wc_sheet_host.h"

#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

WcDataSheet::WcDataSheet(WcSheetRequest request, QObject* parent)
    : QObject(parent), m_request(std::move(request)) {}

QString WcDataSheet::name() const {
    return m_request.meta.value(QStringLiteral("name")).toString();
}
QString WcDataSheet::url() const {
    return m_request.meta.value(QStringLiteral("url")).toString();
}
QString WcDataSheet::desc() const {
    return m_request.meta.value(QStringLiteral("description")).toString();
}
QString WcDataSheet::icon() const {
    const QJsonArray icons = m_request.meta.value(QStringLiteral("icons")).toArray();
    return icons.isEmpty() ? QString() : icons.first().toString();
}

void WcDataSheet::approve() {
    run(m_request.onApprove);
}
void WcDataSheet::reject() {
    run(m_request.onReject);
}

// A press is ignored while a step runs or after the sheet has closed. A missing step closes the
// sheet at once with no result. The QPointer guard matters because the sheet can be deleted during
// the wait, for example after being replaced. A step that throws clears busy but leaves the sheet
// open and the promise unsettled.
QCoro::Task<void> WcDataSheet::run(WcStep step) {
    if (m_busy || m_result.isSettled())
        co_return;
    if (!step) {
        finish(WcStepResult::none());
        co_return;
    }
    m_busy = true;
    Q_EMIT busyChanged();
    QPointer<WcDataSheet> self(this);
    bool failed = false;
    WcStepResult result;
    try {
        result = co_await step();
    } catch (const std::exception&) {
        failed = true;
    }
    if (!self)
        co_return;
    m_busy = false;
    Q_EMIT busyChanged();
    if (!failed)
        finish(std::move(result));
}

// Only the first result counts, so finished is emitted at most once per sheet. A later approve or
// reject that completes after a replacement changes nothing.
void WcDataSheet::finish(WcStepResult result) {
    if (m_result.isSettled())
        return;
    m_result.resolve(std::move(result));
    Q_EMIT finished();
}

WcSheetHost::WcSheetHost(QQmlEngine* engine, QQuickWindow* window, QObject* parent)
    : QObject(parent), m_engine(engine), m_window(window) {}

WcDataSheet* WcSheetHost::sheet(const QString& tag) const {
    return m_sheets.value(tag).data();
}
QQuickItem* WcSheetHost::item(const QString& tag) const {
    return m_items.value(tag).data();
}

QCoro::Task<WcStepResult> WcSheetHost::show(WcSheetRequest request) {
    const QString tag = request.tag;
    // The old sheet is closed before the window check, so it closes even when the new one cannot
    // be shown.
    if (WcDataSheet* old = sheet(tag))
        old->finish(WcStepResult::none());
    if (!m_window)
        throw WcError(QStringLiteral("walletconnect: the approval sheet has no window"));
    auto* model = new WcDataSheet(std::move(request), this);
    QQmlComponent component(m_engine, QUrl(QStringLiteral("qrc:/PloveraWc/WcDataView.qml")));
    QObject* created =
        component.createWithInitialProperties({{QStringLiteral("sheet"), QVariant::fromValue(model)}});
    auto* item = qobject_cast<QQuickItem*>(created);
    if (!item) {
        // The model has this host as parent, but it is deleted here directly because nothing will
        // ever finish it.
        delete created;
        delete model;
        throw WcError(QStringLiteral("walletconnect: the approval sheet cannot be shown: ") +
                      component.errorString());
    }
    item->setParentItem(m_window->contentItem());
    // The model owns the item as a QObject, so deleting the model also removes the item from the
    // window.
    item->setParent(model);
    // Raises the sheet above the other children of the content item.
    item->setZ(1000);
    m_sheets.insert(tag, model);
    m_items.insert(tag, item);
    connect(model, &WcDataSheet::finished, this, [this, tag, model] {
        // The entries are removed only while they still name this model, so a newer sheet under
        // the same tag keeps its entries.
        if (m_sheets.value(tag) == model) {
            m_sheets.remove(tag);
            m_items.remove(tag);
        }
        model->deleteLater();
    });
    WcPromise<WcStepResult> done = model->result();
    WcStepResult result = co_await done;
    co_return result;
}

void installWcSheetHost(QQmlEngine* engine, QQuickWindow* window) {
    WcSheetPresenter::install(std::make_shared<WcSheetHost>(engine, window));
}
