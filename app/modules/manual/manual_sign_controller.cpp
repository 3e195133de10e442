/*
 * Handles the manual signing screen. `generate` trims the pasted text and starts `sign`, which
 * checks the JSON and asks `Registration::masterSignDevice` for the signing text. That text
 * arrives through a callback into `setSignText`, and `copyKey` hands it to the registration
 * clipboard hook.
 */
#include "app/modules/manual/manual_sign_controller.h"

#include "app/base/utils/app_utils.h"
#include "app/core/languages/translations.h"
#include "app/core/registration/registration.h"
#include "app/modules/screen_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <functional>

void ManualSignController::generate(const QString& pastedText) {
    // White space and line breaks around a pasted key text are not part of it.
    const QString deviceKeyText = pastedText.trimmed();
    if (deviceKeyText.isEmpty()) {
        Screens::toastKey(QStringLiteral("scan_add_key_hint"));
        return;
    }
    Screens::start(sign(deviceKeyText));
}

QCoro::Task<void> ManualSignController::sign(QString deviceKeyText) {
    // A text that is not a JSON object gives an empty `object`, which is why `doc.isObject()` is
    // checked alongside it below.
    const QJsonDocument doc = QJsonDocument::fromJson(deviceKeyText.trimmed().toUtf8());
    const QJsonObject object = doc.object();
    const QJsonValue pub = object.value(QStringLiteral("devicePub"));
    const QJsonValue name = object.value(QStringLiteral("deviceName"));
    if (!doc.isObject() || object.isEmpty() || !name.isString()) {
        AppUtils::showToasts(Translations::text(QStringLiteral("scan_key_invalid")));
    } else if (!pub.isString() || pub.toString().isEmpty()) {
        AppUtils::showToasts(Translations::text(QStringLiteral("scan_key_empty")));
    } else {
        QPointer<ManualSignController> self(this);
        const QString deviceName = name.toString();
        const QString devicePub = pub.toString();
        // The callback holds a QPointer, so a result arriving after the screen closed is dropped.
        std::function<void(const QString&)> onResult = [self](const QString& text) {
            if (self)
                self->setSignText(text);
        };
        // Awaited through a named task: this compiler mis-builds temporaries inside a co_await.
        QCoro::Task<void> signing = Registration::masterSignDevice(deviceName, devicePub, onResult);
        co_await std::move(signing);
    }
}

void ManualSignController::copyKey() {
    if (m_signText.isEmpty()) {
        Screens::toastKey(QStringLiteral("scan_generate_key_hint"));
        return;
    }
    try {
        auto& copy = RegistrationHooks::instance().copyToClipboard;
        // A missing hook is thrown and caught below, so its message is toasted like any copy
        // failure.
        if (!copy)
            throw RegistrationError(QStringLiteral("the clipboard is not available"));
        copy(m_signText);
        Screens::toastKey(QStringLiteral("login_copied"));
    } catch (const std::exception& e) {
        AppUtils::showToasts(QString::fromUtf8(e.what()));
    }
}

void ManualSignController::setSignText(const QString& text) {
    // Setting the same text again emits nothing.
    if (text == m_signText)
        return;
    m_signText = text;
    emit signTextChanged();
}
