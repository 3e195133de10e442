#pragma once

// Shared pieces of the developer pages' tests: what the pages write to the debug output, and an
// approval-sheet presenter that answers by script.

#include "task_wait.h"

#include "app/debug/debug_output.h"
#include "app/wc/roles/wc_settings.h"
#include "app/wc/roles/wc_sheet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QStringList>

#include <functional>
#include <type_traits>

// Every line the developer pages write, in order.
class OutputRecorder : public QObject {
public:
    struct Line {
        QString text;
        bool isError = false;
    };
    QList<Line> lines;

    OutputRecorder() {
        connect(&DebugOutput::instance(), &DebugOutput::written, this,
                [this](const QString& text, bool isError) {
                    lines.append({text, isError});
                });
    }
    void clear() { lines.clear(); }
    QStringList texts() const {
        QStringList out;
        for (const Line& l : lines)
            out << l.text;
        return out;
    }
    // The first line beginning with `prefix` ("" when none).
    QString startingWith(const QString& prefix) const {
        for (const Line& l : lines)
            if (l.text.startsWith(prefix))
                return l.text;
        return {};
    }
    bool anyError() const {
        for (const Line& l : lines)
            if (l.isError)
                return true;
        return false;
    }
    QString all() const { return texts().join(QLatin1Char('\n')); }
};

// Answers every sheet with its approve step ("reject" in the script takes the other one).
class ApprovingPresenter : public WcSheetPresenter {
public:
    QList<WcSheetRequest> shown;
    QStringList script;
    QCoro::Task<WcStepResult> show(WcSheetRequest request) override {
        shown.append(request);
        const bool reject = !script.isEmpty() && script.takeFirst() == QLatin1String("reject");
        WcStep step = reject ? request.onReject : request.onApprove;
        WcStepResult result;
        if (step)
            result = co_await step();
        co_return result;
    }
};

// Points the WalletConnect settings at the relay stand-in of `graph`'s local network.
template <class Graph> void useLocalRelay(Graph& graph) {
    QString relay;
    QString projectId;
    graph.net().onNetwork([&](auto& network) {
        projectId = QString::fromLatin1(std::decay_t<decltype(network)>::kProjectId);
        for (const auto& l : network.listening())
            if (l.name == QLatin1String("relay"))
                relay = l.url;
    });
    WcSettings::setOverrides(relay, projectId);
}

// Runs the event loop until `done` holds (at most `ms`).
inline bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    return TestWait::until(done, ms);
}
