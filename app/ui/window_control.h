#pragma once

#include <QObject>
#include <QSize>

#include <memory>

class QWindow;

// The custom window frame: what the desktop screens ask of their frameless window.
class WindowControl {
public:
    virtual ~WindowControl() = default;
    virtual void startMove(QWindow* w) = 0;
    virtual void minimize(QWindow* w) = 0;
    // Maximises a normal window, restores a maximised one.
    virtual void toggleMaximized(QWindow* w) = 0;
    virtual void close(QWindow* w) = 0;
    virtual void setMinimumSize(QWindow* w, QSize s) = 0;
    virtual void resize(QWindow* w, QSize s) = 0;
    virtual void show(QWindow* w) = 0;
    virtual void center(QWindow* w) = 0;
};

// The real frame over QWindow.
class QtWindowControl : public WindowControl {
public:
    void startMove(QWindow* w) override;
    void minimize(QWindow* w) override;
    void toggleMaximized(QWindow* w) override;
    void close(QWindow* w) override;
    void setMinimumSize(QWindow* w, QSize s) override;
    void resize(QWindow* w, QSize s) override;
    void show(QWindow* w) override;
    void center(QWindow* w) override;
};

// QML face of the window frame ("WindowFrame"): forwards to the installed `WindowControl`.
class WindowFrame : public QObject {
    Q_OBJECT
public:
    static WindowFrame& instance();
    static WindowControl& control();
    // Installs another frame (tests); null restores the real one.
    static void setControl(std::shared_ptr<WindowControl> control);

    Q_INVOKABLE void startMove(QObject* window);
    Q_INVOKABLE void minimize(QObject* window);
    Q_INVOKABLE void toggleMaximized(QObject* window);
    Q_INVOKABLE void close(QObject* window);
    // Minimum size and size (the desktop frame's 800 x 600, the login window's 400 x 550).
    Q_INVOKABLE void applySize(QObject* window, int width, int height);
    Q_INVOKABLE void show(QObject* window);
    Q_INVOKABLE void center(QObject* window);

private:
    WindowFrame() = default;
};
