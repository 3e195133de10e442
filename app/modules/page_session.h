#pragma once

#include <QObject>
#include <QString>

#include <optional>

// One opening of a page that answers a text to the flow that opened it: the page (or its state's
// end) finishes it once, with a text or without one; `done` then wakes the waiting flow.
class PageSession : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The first call counts; later ones change nothing.
    void finish(const std::optional<QString>& result);
    bool isDone() const { return m_done; }
    const std::optional<QString>& result() const { return m_result; }
Q_SIGNALS:
    void done();

private:
    bool m_done = false;
    std::optional<QString> m_result;
};
