#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

// The modal loading overlay as the user interface draws it. Several may be open at once; each
// `open` answers its own id.
class LoadingOverlay {
public:
    virtual ~LoadingOverlay() = default;
    virtual int open(const QString& message) = 0;
    // Closing an unknown or already closed id does nothing.
    virtual void close(int id) = 0;

    // The overlay the user interface installs at start-up; none until then (loading is then not
    // shown, the flows still run).
    static LoadingOverlay* current();
    static void setCurrent(std::shared_ptr<LoadingOverlay> overlay);
};

// The function that closes one loading overlay.
using DismissLoading = std::function<QCoro::Task<void>()>;

inline constexpr qint64 defaultLoadingMinDisplayMs = 1000;
inline constexpr qint64 defaultLoadingTimeoutMs = 60000;

// Shows the loading overlay and answers its dismiss function. The overlay stays for at least
// `minDisplayTime` (the dismiss waits for the rest of it) and closes by itself after `timeout` when
// nobody dismissed it. Times come from `Platform::clock()`.
DismissLoading showLoading(qint64 minDisplayTime = defaultLoadingMinDisplayMs,
                           qint64 timeout = defaultLoadingTimeoutMs,
                           const QString& message = QStringLiteral("loading..."));

// Notes the current time and answers a function that waits for the rest of `minimum` milliseconds
// counted from then (at once when that time has passed).
std::function<QCoro::Task<void>()> startDurationWall(qint64 minimum);
