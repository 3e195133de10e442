#pragma once

// One device of the end-to-end test: the real application (the start sequence `main` runs) in a
// process of its own, whose window is driven with mouse and key events on the orders of the test
// process. Orders arrive on standard input, one JSON object per line; each is answered on standard
// output by one line "E2E " + JSON ({"ok": true, "value": ...} or {"ok": false, "error": ...}).
//
// Items are named by their objectName; "page/child" names the child inside the topmost visible
// item called "page". Orders:
//   {"op":"wait","name":N,"timeout":ms}            until N is visible
//   {"op":"waitGone","name":N,"timeout":ms}        until no N is visible
//   {"op":"click","name":N}                        a left click in N's middle
//   {"op":"type","name":N,"text":T}                focus N by clicks, then type T key by key
//   {"op":"key","key":"Backspace"|"Return"|"SelectAll"|...}   one key to the focused item
//   {"op":"paste","name":N}                        a click in N, then the system's paste keys
//   {"op":"waitCount","name":"outer/inner","count":C,"timeout":ms}   until C visible "inner"s
//   {"op":"prop","name":N,"prop":P}                N's property P
//   {"op":"waitProp","name":N,"prop":P,"value":V,"timeout":ms}   until P equals V (as text)
//   {"op":"waitPropPrefix","name":N,"prop":P,"value":V,"timeout":ms}
//   {"op":"route"} / {"op":"waitRoute","route":R,"timeout":ms}
//   {"op":"clipboard"}                             the clipboard's text
//   {"op":"pickWords","name":N,"mnemonic":M}       the repeat page's chips, word by word
//   {"op":"toasts"}                                the toasts shown so far
//   {"op":"shot","path":P}                         the window as a PNG
//   {"op":"quit"}

#include <QJsonObject>
#include <QObject>
#include <QString>

class AppMain;
class QQuickItem;
class QQuickWindow;
class QSocketNotifier;

class DeviceDriver : public QObject {
    Q_OBJECT
public:
    explicit DeviceDriver(AppMain* app);

    // The whole device process: the application, the driver, the event loop.
    static int run(int argc, char** argv);

private:
    void onInput();
    QJsonObject perform(const QJsonObject& order);
    QQuickWindow* window() const;
    QQuickItem* find(const QString& name) const;
    QQuickItem* waitFor(const QString& name, int timeoutMs, QString* error) const;
    bool click(QQuickItem* item);

    AppMain* m_app;
    QSocketNotifier* m_input = nullptr;
    QByteArray m_pending;
};
