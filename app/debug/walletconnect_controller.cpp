/*
 * Drives the debug WalletConnect page, where one device plays both roles. `init` creates the dapp
 * client and then the wallet client. `refreshWcUri` makes a pairing URI through the dapp role and
 * keeps the session it yields. `wcUriHandler` pairs the wallet role with a typed, scanned or the
 * page's own URI. Each button starts a coroutine through `Screens::start`, and each coroutine
 * catches its exceptions and hands them to `failed`, which writes them to the debug output rather
 * than to the page. The scanner is a process-wide static that `setScanner` may fill; `scanFlow`
 * falls back to `scanByRoute` while it is empty.
 */
#include "app/debug/walletconnect_controller.h"

#include "app/modules/account/barcode_list_scanner_controller.h"
#include "app/routes/app_pages.h"

#include "app/base/platform/os_kind.h"
#include "app/base/utils/app_utils.h"
#include "app/core/languages/translations.h"
#include "app/debug/debug_output.h"
#include "app/modules/screen_support.h"
#include "app/routes/navigator.h"
#include "app/wc/roles/wc_dapp.h"
#include "app/wc/roles/wc_sheet.h"

#include <QClipboard>
#include <QCoroSignal>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <exception>

namespace {

// A function-local static, so an override set through setScanner lasts for the whole process and
// is shared by every controller; it starts as an empty function.
WalletconnectController::Scanner& scanner() {
    static WalletconnectController::Scanner s;
    return s;
}

// The failures of the page's actions are not shown on the page: they go to the debug output.
// A WalletConnect error is written with its code ({"code", "message"}).
void failed(const QString& action, const std::exception& e) {
    // dynamic_cast picks out WalletConnect errors so their JSON form is written compactly; any
    // other exception falls back to its what() text.
    const auto* wc = dynamic_cast<const WcError*>(&e);
    const QString text = wc ? QString::fromUtf8(QJsonDocument(wc->toJson()).toJson(QJsonDocument::Compact))
                            : QString::fromUtf8(e.what());
    // For example, the action "connect" gives a line starting "walletconnect connect: " followed
    // by the error text.
    DebugOutput::error(QStringLiteral("walletconnect ") + action + QStringLiteral(": ") + text);
}

// The sample peer of the "Any" sheet.
QJsonObject samplePeer() {
    return {{QStringLiteral("name"), QStringLiteral("Sample dApp")},
            {QStringLiteral("description"), QStringLiteral("A sample peer of the developer page")},
            {QStringLiteral("url"), QStringLiteral("http://127.0.0.1:3000")},
            {QStringLiteral("icons"), QJsonArray{QStringLiteral("http://127.0.0.1:3000/icon.png")}}};
}

} // namespace

// These names are the methods the dapp role asks for when refreshWcUri pairs.
QStringList WalletconnectController::pairingMethods() {
    return {QStringLiteral("any"), QStringLiteral("auth"), QStringLiteral("cosmos_getAccount"),
            QStringLiteral("cosmos_signDirect")};
}

void WalletconnectController::setScanner(Scanner s) {
    scanner() = std::move(s);
}

// The route is looked up first, so without that page the scan logs an error and answers none
// instead of opening a page that does not exist.
QCoro::Task<std::optional<QString>> WalletconnectController::scanByRoute() {
    std::optional<QString> text;
    if (AppPages::find(QString::fromLatin1(ScanRoute)))
        text = co_await BarcodeListScannerWithController::scan();
    else
        DebugOutput::error(QStringLiteral("walletconnect scan: the route ") + QString::fromLatin1(ScanRoute) +
                           QStringLiteral(" is not available"));
    co_return text;
}

WalletconnectController::WalletconnectController(QObject* parent) : ScreenController(parent) {}

// init is started without waiting, so the page shows while the clients are being created.
void WalletconnectController::onReady() {
    Screens::start(init());
}

void WalletconnectController::setUriInput(const QString& text) {
    if (text == m_uriInput)
        return;
    m_uriInput = text;
    emit uriInputChanged();
}

// The two clients are created in separate try blocks, so a dapp failure still lets the wallet
// client be created.
QCoro::Task<void> WalletconnectController::init() {
    QPointer<WalletconnectController> self(this);
    try {
        // An empty optional asks for the default metadata; the empty relay below likewise asks for
        // the default relay.
        const std::optional<QJsonObject> defaultMetadata;
        co_await WcDapp::dappClient(defaultMetadata);
    } catch (const std::exception& e) {
        failed(QStringLiteral("initDapp"), e);
    }
    try {
        const std::optional<QString> defaultRelay;
        WcClientPtr wallet = co_await WcWallet::walletClient(defaultRelay);
        // The controller may have been destroyed during the wait; the client is kept only while it
        // still exists.
        if (self)
            m_walletC = wallet;
    } catch (const std::exception& e) {
        failed(QStringLiteral("initWallet"), e);
    }
}

QCoro::Task<void> WalletconnectController::refreshWcUri() {
    QPointer<WalletconnectController> self(this);
    try {
        const std::function<void(QString)> onUri = [self](const QString& text) {
            if (!self)
                return;
            self->m_uri = text;
            emit self->uriChanged();
        };
        const QStringList methods = pairingMethods();
        // m_session and sessionChanged change only once dappConnect completes, so authFlow and
        // signDirectFlow report a bad session until then, even if the callback has already set the
        // URI.
        const QJsonObject session = co_await WcDapp::dappConnect(methods, onUri);
        if (self) {
            m_session = session;
            emit sessionChanged();
        }
    } catch (const std::exception& e) {
        failed(QStringLiteral("refresh"), e);
    }
}

QCoro::Task<void> WalletconnectController::wcUriHandler(QString uri) {
    QPointer<WalletconnectController> self(this);
    try {
        // m_walletC is read only while the controller exists; otherwise the null client makes the
        // code below create a fresh one.
        WcClientPtr wallet = self ? m_walletC : nullptr;
        const std::optional<QString> defaultRelay;
        // A client that a later pairing replaced is out of service: the current one pairs.
        if (!wallet || wallet->isRetired())
            wallet = co_await WcWallet::walletClient(defaultRelay);
        const WcPairing pairing = co_await WcWallet::walletConnect(wallet, uri);
        // Only the pairing topic is written out; the pairing is not stored on the controller.
        DebugOutput::print(QStringLiteral("walletconnect paired: ") + pairing.topic);
    } catch (const std::exception& e) {
        failed(QStringLiteral("connect"), e);
    }
}

QCoro::Task<void> WalletconnectController::scanFlow() {
    QPointer<WalletconnectController> self(this);
    // On desktop only the toast appears and no scanner runs.
    if (Os::isDesktop()) {
        AppUtils::showToasts(Translations::text(QString::fromLatin1(DesktopScanText)));
    } else {
        // An installed scanner wins over the route-based one; copying it into a local keeps the
        // chosen function alive across the co_await even if setScanner replaces the static
        // meanwhile.
        const Scanner scan = scanner() ? scanner() : Scanner(&WalletconnectController::scanByRoute);
        const std::optional<QString> text = co_await scan();
        // No result, an empty text, or a controller closed during the scan all skip pairing.
        if (self && text && !text->isEmpty())
            co_await wcUriHandler(*text);
    }
}

QCoro::Task<void> WalletconnectController::anyFlow() {
    try {
        // The approve step completes at once with true, so approving adds no further work before
        // the result returns.
        const WcStep approve = []() -> QCoro::Task<WcStepResult> { co_return WcStepResult::of(true); };
        const WcSheetData data;
        const QJsonObject meta = samplePeer();
        const QString title = QString::fromLatin1(AnyTitle);
        const WcStep noReject; // an information sheet: only the approve step
        const QString noTag;
        const WcStepResult result = co_await wcShowData(data, title, meta, approve, noReject, noTag);
        // A none result is written as a null JSON value.
        DebugOutput::print(QStringLiteral("wc event data: ") +
                           DebugOutput::indented(result.isNone() ? QJsonValue() : result.value));
    } catch (const std::exception& e) {
        failed(QStringLiteral("any"), e);
    }
}

QCoro::Task<void> WalletconnectController::activeSessionsFlow() {
    try {
        // Sessions come from the dapp role's current client; a missing client is thrown as a
        // WcError so failed writes it in its code and message form.
        const WcClientPtr client = WcDapp::currentClient();
        if (!client)
            throw WcError(QStringLiteral("the dapp client has not been created"));
        QJsonArray sessions;
        // With no sessions an empty JSON array is written.
        for (const WcSession& s : client->sessions())
            sessions.append(s.toJson());
        DebugOutput::print(DebugOutput::indented(sessions));
    } catch (const std::exception& e) {
        failed(QStringLiteral("getActiveSessions"), e);
    }
    // Nothing above awaits, so this co_return is what makes the function a coroutine.
    co_return;
}

QCoro::Task<void> WalletconnectController::authFlow() {
    // The session is copied before the co_await, so the request uses the session as it was when
    // tapped even if a refresh replaces it meanwhile.
    const std::optional<QJsonObject> session = m_session;
    if (session) {
        try {
            const QJsonValue answer = co_await WcDapp::dappRequestAuth(*session);
            // The console login answer carries the master key: only its keys are written.
            const QStringList keys = answer.toObject().keys();
            DebugOutput::print(
                QStringLiteral("auth: answered with ") +
                (keys.isEmpty() ? QStringLiteral("no fields") : keys.join(QStringLiteral(", "))) +
                QStringLiteral(" (values not written)"));
        } catch (const std::exception& e) {
            failed(QStringLiteral("auth"), e);
        }
    } else {
        DebugOutput::print(QStringLiteral("bad session"));
    }
}

QCoro::Task<void> WalletconnectController::signDirectFlow() {
    // The same snapshot as in authFlow; without a session nothing is sent.
    const std::optional<QJsonObject> session = m_session;
    if (session) {
        try {
            const QJsonValue answer = co_await WcDapp::dappRequestSignDirect(*session);
            DebugOutput::print(QStringLiteral("signDirect: ") + DebugOutput::indented(answer));
        } catch (const std::exception& e) {
            failed(QStringLiteral("signDirect"), e);
        }
    } else {
        DebugOutput::print(QStringLiteral("bad session"));
    }
}

void WalletconnectController::any() {
    Screens::start(anyFlow());
}
void WalletconnectController::refresh() {
    Screens::start(refreshWcUri());
}
void WalletconnectController::copy() {
    if (QClipboard* c = QGuiApplication::clipboard())
        c->setText(m_uri);
    // The toast appears even when no clipboard is available.
    AppUtils::showToasts(Translations::text(QString::fromLatin1(CopiedText)));
}
void WalletconnectController::showUriByQr() {
    emit qrRequested(m_uri);
}
void WalletconnectController::killSession() {}
void WalletconnectController::connectWallet() {
    // Typed text wins; an empty field pairs the wallet role with the page's own dapp URI, so both
    // roles connect on one device.
    Screens::start(wcUriHandler(m_uriInput.isEmpty() ? m_uri : m_uriInput));
}
void WalletconnectController::scan() {
    Screens::start(scanFlow());
}
void WalletconnectController::getActiveSessions() {
    Screens::start(activeSessionsFlow());
}
void WalletconnectController::auth() {
    Screens::start(authFlow());
}
void WalletconnectController::signDirect() {
    Screens::start(signDirectFlow());
}
