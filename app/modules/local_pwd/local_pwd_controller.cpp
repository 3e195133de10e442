/*
 * Runs the local-password change as a coroutine started from the view. When the change succeeds
 * and the controller still exists, `changed` is emitted and the navigator goes back.
 */
#include "app/modules/local_pwd/local_pwd_controller.h"

#include "app/modules/account/password_pages.h"
#include "app/modules/screen_support.h"
#include "app/routes/navigator.h"

#include <QPointer>

void LocalPwdController::changePwd(const QString& oldEntry, const QString& newPassword,
                                   const QString& confirmation) {
    Screens::start(
        [](QPointer<LocalPwdController> self, QString o, QString n, QString c) -> QCoro::Task<void> {
            co_await self->changeFlow(o, n, c);
        }(this, oldEntry, newPassword, confirmation));
}

QCoro::Task<bool> LocalPwdController::changeFlow(QString oldEntry, QString newPassword,
                                                 QString confirmation) {
    QPointer<LocalPwdController> self(this);
    // `self` is tested after the await because the screen may close while the change runs.
    const bool changedNow = co_await changeLocalPassword(oldEntry, newPassword, confirmation);
    if (changedNow && self) {
        emit changed();
        Navigator::instance().back();
    }
    co_return changedNow;
}
