/*
 * One instance serves as both the core's toaster and its loading overlay, installed through
 * non-owning shared pointers. The core drives show, hide, open and close; each changes a list and
 * emits the property's signal. QML calls go back through the core, and loading handles map to the
 * dismiss functions it returns.
 */
#include "app/ui/overlay_presenter.h"

#include "app/base/utils/app_utils.h"

#include <memory>

OverlayPresenter& OverlayPresenter::instance() {
    static OverlayPresenter* p = new OverlayPresenter(); // lives for the whole process
    return *p;
}

void OverlayPresenter::install() {
    OverlayPresenter* p = &instance();
    // The presenter outlives every holder: the shared pointers do not own it.
    LoadingOverlay::setCurrent(std::shared_ptr<LoadingOverlay>(p, [](LoadingOverlay*) {}));
    Toaster::setCurrent(std::shared_ptr<Toaster>(p, [](Toaster*) {}));
}

void OverlayPresenter::showToast(const QString& text) {
    AppUtils::showToasts(text);
}

void OverlayPresenter::show(int id, const QString& text) {
    // Toasts are kept in arrival order; hide removes the first one with a matching id, and an
    // unknown id does nothing.
    m_toasts.append(QVariantMap{{"id", id}, {"text", text}});
    emit toastsChanged();
}

void OverlayPresenter::hide(int id) {
    for (qsizetype i = 0; i < m_toasts.size(); ++i) {
        if (m_toasts.at(i).toMap().value("id").toInt() == id) {
            m_toasts.removeAt(i);
            emit toastsChanged();
            return;
        }
    }
}

QString OverlayPresenter::loadingMessage() const {
    // With several sessions open, the message shown is that of the most recently opened one.
    return m_sessions.isEmpty() ? QString() : m_sessions.last().message;
}

int OverlayPresenter::open(const QString& message) {
    // Session ids come from this presenter's counter, which is kept apart from the QML handles.
    const int id = m_nextSessionId++;
    m_sessions.append({id, message});
    emit loadingChanged();
    return id;
}

void OverlayPresenter::close(int id) {
    for (qsizetype i = 0; i < m_sessions.size(); ++i) {
        if (m_sessions.at(i).id == id) {
            m_sessions.removeAt(i);
            emit loadingChanged();
            return;
        }
    }
}

int OverlayPresenter::showLoadingFromQml(int minDisplayMs, int timeoutMs) {
    const int handle = m_nextHandle++;
    m_qmlDismiss.insert(handle, ::showLoading(minDisplayMs, timeoutMs));
    return handle;
}

void OverlayPresenter::dismissLoading(int handle) {
    auto it = m_qmlDismiss.find(handle);
    if (it == m_qmlDismiss.end())
        return;
    // Erased before the call, so each handle dismisses only once and a repeated call does nothing.
    DismissLoading dismiss = std::move(*it);
    m_qmlDismiss.erase(it);
    dismiss(); // runs on by itself until the minimum time has passed
}

void OverlayPresenter::reset() {
    m_toasts.clear();
    m_sessions.clear();
    // After this, dismissLoading with an old handle does nothing.
    m_qmlDismiss.clear();
    emit toastsChanged();
    emit loadingChanged();
}
