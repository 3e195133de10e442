#pragma once

#include "app/routes/screen_controller.h"
#include "app/wc/roles/wc_wallet.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// "/walletconnect": both WalletConnect roles on one device. The dapp role makes a pairing URI
// ("Refresh"), shown, copied or drawn as QR code; the wallet role pairs with a typed, scanned or
// the page's own URI; the dapp role then sends test requests over the session.
class WalletconnectController : public ScreenController {
    Q_OBJECT
    Q_PROPERTY(QString uri READ uri NOTIFY uriChanged)
    Q_PROPERTY(QString uriInput READ uriInput WRITE setUriInput NOTIFY uriInputChanged)
    Q_PROPERTY(bool hasSession READ hasSession NOTIFY sessionChanged)
public:
    // The dapp methods of "Refresh".
    static QStringList pairingMethods();
    // The keys of the page's toasts ("已复制" and "暂不支持桌面端扫码功能" in Chinese).
    static inline const char* const CopiedText = "wc_copied";
    static inline const char* const DesktopScanText = "wc_desktop_scan";
    static inline const char* const ScanRoute = "/sacn";
    static inline const char* const AnyTitle = "wc event data";

    // Opens the camera scan page and answers the scanned text (none when the page closed without
    // one). The default pushes the scan route by name and waits until it is gone.
    using Scanner = std::function<QCoro::Task<std::optional<QString>>()>;
    static void setScanner(Scanner scanner);
    static QCoro::Task<std::optional<QString>> scanByRoute();

    explicit WalletconnectController(QObject* parent = nullptr);
    void onReady() override;

    QString uri() const { return m_uri; }
    QString uriInput() const { return m_uriInput; }
    void setUriInput(const QString& text);
    bool hasSession() const { return m_session.has_value(); }
    const std::optional<QJsonObject>& session() const { return m_session; }
    WcClientPtr walletC() const { return m_walletC; }

    // The dapp client with its default metadata, then the wallet client of the default relay.
    QCoro::Task<void> init();
    QCoro::Task<void> refreshWcUri();
    // Pairs the wallet role with `uri`; no history is read or written, no pairing remembered.
    QCoro::Task<void> wcUriHandler(QString uri);
    QCoro::Task<void> scanFlow();
    QCoro::Task<void> anyFlow();
    QCoro::Task<void> activeSessionsFlow();
    QCoro::Task<void> authFlow();
    QCoro::Task<void> signDirectFlow();

    // The page's buttons.
    Q_INVOKABLE void any();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void copy();
    Q_INVOKABLE void showUriByQr();
    Q_INVOKABLE void killSession();
    Q_INVOKABLE void connectWallet();
    Q_INVOKABLE void scan();
    Q_INVOKABLE void getActiveSessions();
    Q_INVOKABLE void auth();
    Q_INVOKABLE void signDirect();

Q_SIGNALS:
    void uriChanged();
    void uriInputChanged();
    void sessionChanged();
    // The page opens its QR dialog with `uri`.
    void qrRequested(const QString& uri);

private:
    QString m_uri;
    QString m_uriInput;
    std::optional<QJsonObject> m_session;
    WcClientPtr m_walletC;
};
