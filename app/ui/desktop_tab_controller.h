#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <functional>

// The one sidebar controller of the desktop main frame (`DesktopTabPage.controller`): the
// selected tab (0 home, 1 services, 2 settings; starts at 0), the sidebar's extended flag (always
// true), the tab table and the account address shown in the sidebar footer.
class DesktopTabController : public QObject {
    Q_OBJECT
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE selectIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(bool extended READ extended CONSTANT)
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY tabsChanged)
    Q_PROPERTY(QString walletAddress READ walletAddress WRITE setWalletAddress NOTIFY walletAddressChanged)
public:
    static DesktopTabController& instance();

    int selectedIndex() const { return m_index; }
    Q_INVOKABLE void selectIndex(int index);
    // Shows the service tab.
    Q_INVOKABLE void toServiceList() { selectIndex(1); }
    bool extended() const { return true; }

    // Each tab as {labelKey, icon, page}; `page` is empty until a screen supplies it.
    QVariantList tabs() const;
    // The page shown for tab `index` (0 to 2).
    static void setTabPage(int index, const QUrl& page);

    QString walletAddress() const { return m_address; }
    void setWalletAddress(const QString& address);

    // Runs when the frame opens, after the reset to tab 0 (the desktop home controller's
    // registration).
    static void setOpenHook(std::function<void()> hook);
    // The frame has opened: select tab 0, then run the open hook.
    Q_INVOKABLE void frameOpened();

signals:
    void selectedIndexChanged();
    void tabsChanged();
    void walletAddressChanged();

private:
    DesktopTabController() = default;
    int m_index = 0;
    QString m_address;
    QUrl m_pages[3];
    std::function<void()> m_openHook;
};
