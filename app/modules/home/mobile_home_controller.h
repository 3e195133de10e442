#pragma once

#include "app/base/platform/clock.h"
#include "app/modules/home_model.h"
#include "app/routes/screen_controller.h"
#include "korvex/models/team_device.h"
#include "korvex/models/team_service.h"

#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class VpnController;

// The phone home ("/dashboard" on Android and iOS): it starts the engine, follows the native side's
// tunnel state, starts the 60-second polling, and keeps the own device, the ordered device lists,
// the network's services and the pinned services that the home, the service sheets, the account
// page and the console show. Every return of the application to the foreground refreshes them.
class MobileHomeController : public ScreenController {
    Q_OBJECT
    Q_PROPERTY(QVariantMap currentDevice READ currentDeviceVariant NOTIFY currentDeviceChanged)
    Q_PROPERTY(QVariantList networkServices READ networkServicesVariant NOTIFY networkServicesChanged)
    Q_PROPERTY(bool servicesLoading READ servicesLoading NOTIFY servicesLoadingChanged)
    Q_PROPERTY(QVariantList homeServices READ homeServicesVariant NOTIFY homeServicesChanged)
    Q_PROPERTY(QString appVersion READ appVersion NOTIFY versionChanged)
    Q_PROPERTY(QString appBuildNumber READ appBuildNumber NOTIFY versionChanged)
    Q_PROPERTY(QVariantList shownDevices READ shownDevicesVariant NOTIFY devicesChanged)
    Q_PROPERTY(int allDeviceCount READ allDeviceCount NOTIFY devicesChanged)
    Q_PROPERTY(bool devicesExpanded READ devicesExpanded NOTIFY devicesChanged)
    // The More control under the grid.
    Q_PROPERTY(bool showMoreDevices READ showMoreDevices NOTIFY devicesChanged)
    // 2 device columns, 4 on an iPad.
    Q_PROPERTY(int deviceColumns READ deviceColumns CONSTANT)
    Q_PROPERTY(QString userPubKey READ userPubKey NOTIFY walletAddressChanged)
    Q_PROPERTY(QString walletAddress READ walletAddress NOTIFY walletAddressChanged)
    Q_PROPERTY(QString shortAddressText READ shortAddressText NOTIFY walletAddressChanged)
    // The header's "more" icon (and with it the scan entry) needs an account in the account store.
    Q_PROPERTY(bool hasAccounts READ hasAccounts NOTIFY hasAccountsChanged)
    // The console entry exists only on the main device.
    Q_PROPERTY(bool isMainDevice READ isMainDevice CONSTANT)
    Q_PROPERTY(QObject* vpn READ vpnObject CONSTANT)
    Q_PROPERTY(QString consoleAddress READ consoleAddress CONSTANT)
    Q_PROPERTY(QString ownerNotice READ ownerNotice CONSTANT)
public:
    explicit MobileHomeController(QObject* parent = nullptr);
    ~MobileHomeController() override;

    // The registered instance, registered on the spot when none exists.
    static MobileHomeController* c();
    // The registered tunnel controller, registered when missing.
    static VpnController* vpnController();

    void onInit() override;
    void onReady() override;
    void onClose() override;

    // Set-up (300 ms after ready) and synchronisation (set-up's end, every return to the
    // foreground). Failures of a step end the set-up there; they reach the caller.
    QCoro::Task<void> setup();
    QCoro::Task<void> sync();
    // The 800 ms step: the remembered WalletConnect pairings reconnect. Never fails.
    static QCoro::Task<void> walletReconnect();

    // Rebuilds `allDevices` and `shownDevices` from the stored list and the own record.
    Q_INVOKABLE void refreshDeviceListData();
    // Loads the network services and brings the pinned ones in line; false on an exception.
    QCoro::Task<bool> wgGetServices();
    void updateHomeServiceData();
    // The stored DNS-service list for the network service at `index`, re-sent when connected.
    QCoro::Task<void> saveService(int index);
    QCoro::Task<void> removeService(int index);
    void getCurrentDevice();
    // Subscribes to the native side's tunnel state (2 connected, 4 disconnected, else connecting).
    void listenState();
    // The application's lifecycle: a return to the active state from another one runs `sync`.
    void applicationStateChanged(Qt::ApplicationState state);

    // For the views.
    Q_INVOKABLE bool isHomeService(qint64 id) const;
    // A tap on the list sheet's cell `index`: unpins the service when pinned, else pins it.
    Q_INVOKABLE void togglePin(int index);
    QCoro::Task<void> togglePinTask(int index);
    // The pin tile: reloads the services while the list sheet opens.
    Q_INVOKABLE void loadServices();
    Q_INVOKABLE void expandDevices();
    Q_INVOKABLE void controlVPN();
    Q_INVOKABLE void openService(const QString& url);
    Q_INVOKABLE void copyConsoleAddress();
    Q_INVOKABLE void openUserAccount();
    Q_INVOKABLE void openGeneral();
    Q_INVOKABLE void openDiagnosis();
    Q_INVOKABLE void openConsole();
    Q_INVOKABLE void openScan();
    Q_INVOKABLE void openFeedbackMail();
    Q_INVOKABLE void openFaqPage();
    Q_INVOKABLE void openTermsOfService();
    Q_INVOKABLE void openPrivacyPolicy();
    Q_INVOKABLE void sendLogs();
    // One second after a build of the home: the Qiv registration is switched on when it is not.
    Q_INVOKABLE void homeBuilt();

    // The view of one service, as the QML delegates read it (the home model's).
    static QVariantMap serviceView(const TeamService& s);

    const std::optional<TeamDevice>& currentDevice() const { return m_model.currentDevice(); }
    const QList<TeamService>& networkServices() const { return m_model.networkServices(); }
    const QList<TeamService>& homeServices() const { return m_model.homeServices(); }
    const QList<TeamDevice>& allDevices() const { return m_model.devices(); }
    const QList<TeamDevice>& shownDevices() const { return m_shownDevices; }
    bool servicesLoading() const { return m_servicesLoading; }
    bool devicesExpanded() const { return m_devicesExpanded; }
    bool setupFinished() const { return m_setupFinished; }
    QString appVersion() const { return m_appVersion; }
    QString appBuildNumber() const { return m_appBuildNumber; }
    QString userPubKey() const { return m_userPubKey; }
    QString walletAddress() const { return m_walletAddress; }
    QString shortAddressText() const;
    bool hasAccounts() const;
    bool isMainDevice() const;
    int deviceColumns() const;
    int deviceLimit() const;
    QObject* vpnObject() const;
    QString consoleAddress() const;
    QString ownerNotice() const;

Q_SIGNALS:
    void currentDeviceChanged();
    void networkServicesChanged();
    void servicesLoadingChanged();
    void homeServicesChanged();
    void versionChanged();
    void devicesChanged();
    void walletAddressChanged();
    void hasAccountsChanged();
    void setupEnded();

private:
    QVariantMap currentDeviceVariant() const;
    QVariantList networkServicesVariant() const;
    QVariantList homeServicesVariant() const;
    QVariantList shownDevicesVariant() const;
    int allDeviceCount() const { return int(m_model.devices().size()); }
    bool showMoreDevices() const;
    // The grid's devices: the first `deviceLimit` of the model's, or all once expanded.
    void showDevices();
    void setServicesLoading(bool loading);
    QCoro::Task<void> delayed(qint64 ms, int step);

    HomeModel m_model;
    bool m_servicesLoading = true;
    QString m_appVersion;
    QString m_appBuildNumber;
    QList<TeamDevice> m_shownDevices;
    bool m_devicesExpanded = false;
    QString m_userPubKey;
    QString m_walletAddress;
    QMetaObject::Connection m_stateSubscription;
    bool m_setupFinished = false;
    Qt::ApplicationState m_appState = Qt::ApplicationActive;
    // The start timers and the services' 2-second retries end with the controller.
    SleepScope m_sleeps;
};
