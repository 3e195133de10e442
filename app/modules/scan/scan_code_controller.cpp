#include "app/modules/scan/scan_code_controller.h"

#include "app/base/utils/app_utils.h"
#include "app/core/languages/translations.h"
#include "app/modules/screen_support.h"
#include "app/routes/navigator.h"
#include "app/wc/roles/wc_wallet.h"

namespace {

ScanCodeController::UriHandler& uriHandler() {
    static ScanCodeController::UriHandler h;
    return h;
}

} // namespace

void ScanCodeController::setUriHandler(UriHandler handler) {
    uriHandler() = std::move(handler);
}

ScanCodeController::ScanCodeController(QObject* parent)
    : ScreenController(parent), m_scanner(new CodeScanner(nullptr, this)) {
    connect(m_scanner, &CodeScanner::codeRead, this, &ScanCodeController::onCode);
    connect(&Translations::instance(), &Translations::localeChanged, this,
            &ScanCodeController::localeChanged);
}

void ScanCodeController::setPasteText(const QString& text) {
    if (text == m_pasteText)
        return;
    m_pasteText = text;
    emit pasteTextChanged();
}

void ScanCodeController::onInit() {
    m_scanner->start();
}

void ScanCodeController::onClose() {
    m_scanner->stop();
}

void ScanCodeController::onTapConnect() {
    const QString text = m_pasteText.trimmed();
    if (text.contains(QLatin1String("wc:")))
        Screens::start(wcUriHandler(text));
    else
        AppUtils::showToasts(QStringLiteral("invalid uri"));
}

void ScanCodeController::openManual() {
    Navigator::instance().toNamed(QStringLiteral("/manual"));
}

QCoro::Task<void> ScanCodeController::wcUriHandler(QString uri) {
    // The handler shows its own messages and closes the page once paired.
    // Awaited through a named task: this compiler mis-builds a co_await of a temporary.
    QCoro::Task<void> handling = uriHandler() ? uriHandler()(uri) : WcWallet::walletUriHandler(uri);
    co_await std::move(handling);
}

void ScanCodeController::onCode(const QString& text) {
    // A scanned code goes on at once, without the "wc:" test of the button: the handler refuses what
    // it cannot pair, with its own message.
    setPasteText(text);
    Screens::start(wcUriHandler(text));
}
