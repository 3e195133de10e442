#pragma once

#include "app/base/platform/os_kind.h"
#include "app/base/platform/process_runner.h"

#include <QMap>
#include <QUrl>

#include <functional>
#include <memory>

// Opens a web address in the system's external browser.
class UrlLauncher {
public:
    // Called once when the system took an address but then could not open it, with the cause.
    using LateFailure = std::function<void(const QString& cause)>;

    virtual ~UrlLauncher() = default;
    // Answers whether the system took the address. `headers` are extra request headers for systems
    // whose browser hand-over can carry them; desktop browsers cannot, and ignore them.
    virtual bool open(const QUrl& url, const QMap<QString, QString>& headers = {}) = 0;
    // The same, and `failedLater` hears of a failure that the system reports after taking the
    // address (an opener that finds no browser). A launcher that cannot learn of one never calls it.
    virtual bool openWatched(const QUrl& url, const QMap<QString, QString>& headers,
                             LateFailure failedLater) {
        (void)failedLater;
        return open(url, headers);
    }
};

// The system's opener program per system (xdg-open on Linux, open on macOS, the URL protocol
// handler on Windows), run with a fixed argument list. Only http, https and mailto addresses are
// handed over. The opener is watched: one that ends with a failure (no browser, no handler for the
// address) is a late failure, with the end of its error output as the cause.
class SystemUrlLauncher : public UrlLauncher {
public:
    // `os`: whose opener to run; the machine's own unless a test names another.
    explicit SystemUrlLauncher(std::shared_ptr<ProcessRunner> runner, OsKind os = Os::host());
    bool open(const QUrl& url, const QMap<QString, QString>& headers = {}) override;
    bool openWatched(const QUrl& url, const QMap<QString, QString>& headers,
                     LateFailure failedLater) override;

    static bool isAllowed(const QUrl& url);

private:
    std::shared_ptr<ProcessRunner> m_runner;
    OsKind m_os;
};
