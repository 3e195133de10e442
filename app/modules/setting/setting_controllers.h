#pragma once

#include "korvex/models/derp.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class PcHomeController;

// The desktop settings tab: the shell with its four sub-tabs, the account, about and general
// sub-tabs. Each view creates its own controller, so every selection starts afresh.

// The shell's selected sub-tab: 0 account, 1 general, 2 diagnosis, 3 about (0 when created).
class PcSettingShell : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int tabIndex READ tabIndex WRITE setTabIndex NOTIFY tabIndexChanged)
    // The translation keys of the segments, in order.
    Q_PROPERTY(QStringList tabKeys READ tabKeys CONSTANT)
    // The selected sub-tab's view; empty for an index without a page or a view not built in.
    Q_PROPERTY(QUrl page READ page NOTIFY tabIndexChanged)
    // Whether the index names one of the four sub-tabs (else "Not found page" is shown).
    Q_PROPERTY(bool known READ known NOTIFY tabIndexChanged)
public:
    using QObject::QObject;

    int tabIndex() const { return m_index; }
    void setTabIndex(int index);
    QStringList tabKeys() const;
    QUrl page() const { return pageOf(m_index); }
    bool known() const { return m_index >= 0 && m_index < 4; }

    // The view of sub-tab `index`; empty when it is none of the four or its view is not built in.
    static QUrl pageOf(int index);

Q_SIGNALS:
    void tabIndexChanged();

private:
    int m_index = 0;
};

// The account sub-tab: the account's address (shortened; a tap copies the whole of it).
class PcAccountController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString walletAddress READ walletAddress NOTIFY walletAddressChanged)
    Q_PROPERTY(QString shortAddress READ shortAddress NOTIFY walletAddressChanged)
public:
    explicit PcAccountController(QObject* parent = nullptr);

    // The desktop home controller's address; the frame's own copy while no home controller is
    // registered.
    QString walletAddress() const;
    QString shortAddress() const;
    // Copies the whole address and toasts "login_copied".
    Q_INVOKABLE void copyAddress();

Q_SIGNALS:
    void walletAddressChanged();

private:
    PcHomeController* homeController() const;
};

// The about sub-tab: "Plovera <version>(<build>)", the feedback mail and the two policy pages.
class PcAboutController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString version READ version NOTIFY packageRead)
    Q_PROPERTY(QString buildNumber READ buildNumber NOTIFY packageRead)
    Q_PROPERTY(QString aboutLine READ aboutLine NOTIFY packageRead)
    // The owner's notice, the same setting as the phone's drawer shows ("owner_notice").
    Q_PROPERTY(QString noticeLine READ noticeLine CONSTANT)
public:
    explicit PcAboutController(QObject* parent = nullptr);

    QString version() const { return m_version; }
    QString buildNumber() const { return m_build; }
    QString aboutLine() const { return aboutText(m_version, m_build); }
    QString noticeLine() const;

    // Reads the package information (the view calls it when it is created).
    Q_INVOKABLE void readPackage();
    static QString aboutText(const QString& version, const QString& build);

    // A new e-mail to the maker's contact address, as the phone's drawer opens it.
    Q_INVOKABLE void openFeedbackMail();
    Q_INVOKABLE void openTermsOfService();
    Q_INVOKABLE void openPrivacyPolicy();

Q_SIGNALS:
    void packageRead();

private:
    QString m_version;
    QString m_build;
};

// The three proxy switches and their rule: "VPN" excludes both proxies, "Socks 5" and
// "HTTP Proxy" may be on together. Each tap stores the flipped switch, then what the rule turned
// off, in that order.
struct ProxySwitches {
    bool vpn = false;
    bool socks = false;
    bool http = false;

    enum class Switch { Vpn, Socks, Http };
    // The stored values ("is_vpn_proxy" true when absent, the others false).
    static ProxySwitches stored();
    // Flips `which` and applies the rule, storing each change as it is made.
    void tap(Switch which);
};

// The general sub-tab: launch at login, the proxy switches, the relay in use, language and theme.
// Every value is read when the controller is created (`start`), every change is stored at once.
class PcGeneralController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin NOTIFY changed)
    Q_PROPERTY(bool vpnProxy READ vpnProxy NOTIFY changed)
    Q_PROPERTY(bool socksProxy READ socksProxy NOTIFY changed)
    Q_PROPERTY(bool httpProxy READ httpProxy NOTIFY changed)
    // {title: region name, value: relay id}
    Q_PROPERTY(QVariantList derpMenuItems READ derpMenuItems NOTIFY changed)
    // The id of the relay in use; undefined when none is.
    Q_PROPERTY(QVariant usedDerpId READ usedDerpId NOTIFY changed)
    // {title, value: languageCode}
    Q_PROPERTY(QVariantList languageMenuItems READ languageMenuItems NOTIFY changed)
    Q_PROPERTY(QString currentLanguageCode READ currentLanguageCode NOTIFY changed)
    // {title: translated name, value: 0 follow the system, 1 dark, 2 light}
    Q_PROPERTY(QVariantList themeMenuItems READ themeMenuItems NOTIFY changed)
    Q_PROPERTY(int themeIndex READ themeIndex NOTIFY changed)
    // The reading of `start` has finished.
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
public:
    explicit PcGeneralController(QObject* parent = nullptr);

    bool launchAtLogin() const { return m_launchAtLogin; }
    bool vpnProxy() const { return m_proxy.vpn; }
    bool socksProxy() const { return m_proxy.socks; }
    bool httpProxy() const { return m_proxy.http; }
    QVariantList derpMenuItems() const { return m_derpMenuItems; }
    QVariant usedDerpId() const;
    QList<Derp> derpItems() const { return m_derpItems; }
    QVariantList languageMenuItems() const { return m_languageMenuItems; }
    QString currentLanguageCode() const { return m_languageCode; }
    QVariantList themeMenuItems() const { return m_themeMenuItems; }
    int themeIndex() const { return m_themeIndex; }
    bool loaded() const { return m_loaded; }

    // Reads every value (not awaited); the view calls it once when it is created.
    Q_INVOKABLE void start();
    // The same reading, awaited: launch at login, the three switches, the relays, the language,
    // its choices, the theme and its choices. A relay list that cannot be read leaves the relay
    // select empty; the language and theme are read all the same.
    static QCoro::Task<void> init(QPointer<PcGeneralController> self);

    Q_INVOKABLE void toggleVpn() { tap(ProxySwitches::Switch::Vpn); }
    Q_INVOKABLE void toggleSocks() { tap(ProxySwitches::Switch::Socks); }
    Q_INVOKABLE void toggleHttp() { tap(ProxySwitches::Switch::Http); }
    // Keeps the new value even when the platform refuses the change.
    Q_INVOKABLE void setAutoLaunchConfig(bool enabled);
    // The language whose code is `languageCode` ("default": follow the device, nothing stored).
    Q_INVOKABLE void changeLocale(const QString& languageCode);
    // 0 follow the system's mode of this moment, 1 dark, 2 light; the index is stored.
    Q_INVOKABLE void changeTheme(int index);

Q_SIGNALS:
    void changed();

private:
    void tap(ProxySwitches::Switch which);
    void setDerps(const QList<Derp>& derps);
    void fillThemeItems();

    bool m_launchAtLogin = false;
    ProxySwitches m_proxy;
    QList<Derp> m_derpItems;
    std::optional<Derp> m_usedDerp;
    QVariantList m_derpMenuItems;
    QVariantList m_languageMenuItems;
    QString m_languageCode = QStringLiteral("default");
    QVariantList m_themeMenuItems;
    int m_themeIndex = 0;
    bool m_loaded = false;
};
