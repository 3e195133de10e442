/*
 * Declares the "/local_pwd" screen controller. The view calls `changePwd`; `changeFlow` performs
 * the change and answers whether it happened.
 */
#pragma once

#include "app/routes/screen_controller.h"

#include <QCoroTask>
#include <QString>

// "/local_pwd".
class LocalPwdController : public ScreenController {
    Q_OBJECT
public:
    using ScreenController::ScreenController;
    Q_INVOKABLE void changePwd(const QString& oldEntry, const QString& newPassword,
                               const QString& confirmation);
    QCoro::Task<bool> changeFlow(QString oldEntry, QString newPassword, QString confirmation);
Q_SIGNALS:
    // The password was changed: the view closes.
    void changed();
};
