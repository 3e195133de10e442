#pragma once

#include "app/base/platform/clock.h"

#include <QCoroTask>
#include <QString>
#include <QtGlobal>

#include <memory>

// Where toasts are drawn; the user interface installs it. It only draws: when a toast appears and
// how long it stays is decided by `Toaster::showToast`.
class Toaster {
public:
    // How long a toast stays, in milliseconds of `Platform::clock()`.
    static constexpr qint64 durationMs = 2500;

    virtual ~Toaster() = default;
    // Draws the toast `id` with `text` until `hide(id)`. Several toasts may stand at once.
    virtual void show(int id, const QString& text) = 0;
    // Removes the toast `id`; an unknown id does nothing.
    virtual void hide(int id) = 0;

    static Toaster* current();
    static void setCurrent(std::shared_ptr<Toaster> toaster);

    // The toast rule: an empty text shows nothing; any other text is shown on the current toaster
    // for `durationMs`, and a new toast never dismisses one already shown. Answers the toast's id,
    // or 0 when nothing was shown (empty text or no toaster installed).
    static int showToast(const QString& text);

private:
    static QCoro::Task<void> hideLater(std::weak_ptr<Toaster> toaster, SleepScope* timers, int id);
    // The hide timers of this toaster's toasts; they end when the toaster goes.
    SleepScope m_hideTimers;
};
