#pragma once

#include "app/routes/screen_controller.h"

#include <QCoroTask>
#include <QString>

// "/manual": the main device's side of the authorisation by key texts. The user pastes the new
// device's device key text; the signing key text made for it is shown for copying.
class ManualSignController : public ScreenController {
    Q_OBJECT
    Q_PROPERTY(QString signText READ signText NOTIFY signTextChanged)
public:
    using ScreenController::ScreenController;

    QString signText() const { return m_signText; }

    // "scan_generate_key": an empty field toasts "scan_add_key_hint"; otherwise `sign`.
    Q_INVOKABLE void generate(const QString& deviceKeyText);
    // Reads the device key text {"devicePub", "deviceName"} and answers the signing key text through
    // `masterSignDevice`, which shows its own overlay and toasts. A text that is no JSON object, an
    // empty object or null, or whose "deviceName" is not a text: "scan_key_invalid"; a "devicePub"
    // that is empty, missing or not a text: "scan_key_empty".
    QCoro::Task<void> sign(QString deviceKeyText);
    // "scan_copy_key": copies the signing key text and toasts "login_copied"; without one the toast
    // "scan_generate_key_hint" and the clipboard stays as it was.
    Q_INVOKABLE void copyKey();

Q_SIGNALS:
    void signTextChanged();

private:
    void setSignText(const QString& text);

    QString m_signText;
};
