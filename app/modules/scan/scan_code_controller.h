#pragma once

#include "app/modules/scan/code_scanner.h"
#include "app/routes/screen_controller.h"

#include <QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

// "/scan_code": the camera scans a new device's pairing code, or the user pastes its pairing URI;
// either goes to the wallet role's URI handler, which pairs and closes the page.
class ScanCodeController : public ScreenController {
    Q_OBJECT
    Q_PROPERTY(QString pasteText READ pasteText WRITE setPasteText NOTIFY pasteTextChanged)
    Q_PROPERTY(CodeScanner* scanner READ scanner CONSTANT)
    Q_PROPERTY(QString noCameraText READ noCameraText NOTIFY localeChanged)
public:
    // The URI handler the codes go to (the wallet role's `walletUriHandler` unless a test installs
    // another).
    using UriHandler = std::function<QCoro::Task<void>(QString)>;
    static void setUriHandler(UriHandler handler);

    explicit ScanCodeController(QObject* parent = nullptr);

    QString pasteText() const { return m_pasteText; }
    void setPasteText(const QString& text);
    CodeScanner* scanner() const { return m_scanner; }
    QString noCameraText() const { return ::noCameraAuthorisationText(); }

    // The camera runs while the page is shown.
    void onInit() override;
    void onClose() override;

    // The paste field's text goes to the URI handler when it holds "wc:" anywhere; else the toast
    // "invalid uri".
    Q_INVOKABLE void onTapConnect();
    // Opens "/manual".
    Q_INVOKABLE void openManual();
    QCoro::Task<void> wcUriHandler(QString uri);

Q_SIGNALS:
    void pasteTextChanged();
    void localeChanged();

private:
    void onCode(const QString& text);

    CodeScanner* m_scanner;
    QString m_pasteText;
};
