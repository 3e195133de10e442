#include "app/ui/overlay_presenter.h"

#include "app/platform/platform.h"

#include <memory>

OverlayPresenter& OverlayPresenter::instance() {
    static OverlayPresenter* p = new OverlayPresenter(); // lives for the whole process
    return *p;
}

void OverlayPresenter::showToast(const QString& text) {
    if (text.isEmpty())
        return;
    const int id = m_nextId++;
    m_toasts.append(QVariantMap{{"id", id}, {"text", text}});
    emit toastsChanged();
    expireToast(id);
}

QCoro::Task<void> OverlayPresenter::expireToast(int id) {
    co_await Platform::clock().sleep(toastDurationMs);
    for (qsizetype i = 0; i < m_toasts.size(); ++i) {
        if (m_toasts.at(i).toMap().value("id").toInt() == id) {
            m_toasts.removeAt(i);
            emit toastsChanged();
            break;
        }
    }
}

QString OverlayPresenter::loadingMessage() const {
    return m_sessions.isEmpty() ? QString() : m_sessions.last().message;
}

int OverlayPresenter::openLoading(const QString& message) {
    const int id = m_nextId++;
    m_sessions.append({id, message});
    emit loadingChanged();
    return id;
}

void OverlayPresenter::closeLoading(int id) {
    for (qsizetype i = 0; i < m_sessions.size(); ++i) {
        if (m_sessions.at(i).id == id) {
            m_sessions.removeAt(i);
            emit loadingChanged();
            return;
        }
    }
}

QCoro::Task<void> OverlayPresenter::timeoutSession(int id, int timeoutMs) {
    co_await Platform::clock().sleep(timeoutMs);
    closeLoading(id);
}

OverlayPresenter::Dismiss OverlayPresenter::showLoading(int minDisplayMs, int timeoutMs,
                                                        const QString& message) {
    const int id = openLoading(message);
    const qint64 shownAt = Platform::clock().nowMs();
    timeoutSession(id, timeoutMs);
    return [this, id, shownAt, minDisplayMs]() -> QCoro::Task<void> {
        const qint64 rest = shownAt + minDisplayMs - Platform::clock().nowMs();
        if (rest > 0)
            co_await Platform::clock().sleep(rest);
        closeLoading(id);
    };
}

int OverlayPresenter::showLoadingFromQml(int minDisplayMs, int timeoutMs) {
    Dismiss dismiss = showLoading(minDisplayMs, timeoutMs);
    const int id = m_sessions.last().id;
    m_qmlDismiss.insert(id, std::move(dismiss));
    return id;
}

void OverlayPresenter::dismissLoading(int id) {
    auto it = m_qmlDismiss.find(id);
    if (it == m_qmlDismiss.end())
        return;
    Dismiss dismiss = std::move(*it);
    m_qmlDismiss.erase(it);
    dismiss();
}

void OverlayPresenter::reset() {
    m_toasts.clear();
    m_sessions.clear();
    m_qmlDismiss.clear();
    emit toastsChanged();
    emit loadingChanged();
}
