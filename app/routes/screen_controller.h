#pragma once

#include <QObject>

// Base of the screen controllers kept in the controller registry. The registry drives the
// lifecycle: `onInit` right after creation, `onReady` after the next frame, `onClose` when the
// controller is removed (with its route, or explicitly) just before it is deleted.
class ScreenController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool ready READ isReady NOTIFY readyChanged)
public:
    using QObject::QObject;

    bool isReady() const { return m_ready; }
    bool isClosed() const { return m_closed; }

    virtual void onInit() {}
    virtual void onReady() {}
    virtual void onClose() {}

signals:
    void readyChanged();

private:
    friend class ControllerRegistry;
    bool m_ready = false;
    bool m_closed = false;
};
