#pragma once

#include "app/modules/home_model.h"
#include "app/routes/screen_controller.h"
#include "korvex/models/team_device.h"
#include "korvex/models/team_service.h"

#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

class VpnController;

// The home data holder of the desktop main frame. Created on its first lookup after the frame
// opened; its start starts the engine, the 60-second polling and the first loads, and every time
// the desktop window gains the focus it refreshes the network data. The home tab shows it, the
// service tab and the settings' account tab read and change its lists. Closed with the frame's
// route: the polling stops and the focus events are no longer followed.
class PcHomeController : public ScreenController {
    Q_OBJECT
    Q_PROPERTY(QString walletAddress READ walletAddress NOTIFY walletAddressChanged)
    Q_PROPERTY(QString userPubKey READ userPubKey NOTIFY walletAddressChanged)
    // This device's record as a map; null until one is stored.
    Q_PROPERTY(QVariant currentDevice READ currentDeviceValue NOTIFY currentDeviceChanged)
    // Lists of maps (the records' JSON objects) for the views.
    Q_PROPERTY(QVariantList networkServices READ networkServicesValue NOTIFY networkServicesChanged)
    Q_PROPERTY(QVariantList homeServices READ homeServicesValue NOTIFY homeServicesChanged)
    Q_PROPERTY(QVariantList deviceList READ deviceListValue NOTIFY deviceListChanged)
    // The registered tunnel controller.
    Q_PROPERTY(QObject* vpnController READ vpnControllerObject CONSTANT)
public:
    explicit PcHomeController(QObject* parent = nullptr);
    ~PcHomeController() override;

    // Virtual so that a stand-in of the home controller can answer its own address.
    virtual QString walletAddress() const { return m_walletAddress; }
    QString userPubKey() const { return m_userPubKey; }
    const std::optional<TeamDevice>& currentDevice() const { return m_model.currentDevice(); }
    const QList<TeamService>& networkServices() const { return m_model.networkServices(); }
    const QList<TeamService>& homeServices() const { return m_model.homeServices(); }
    const QList<TeamDevice>& deviceList() const { return m_model.devices(); }
    // Replaces the pinned list (the views redraw); nothing is stored.
    void setHomeServices(const QList<TeamService>& services);

    QVariant currentDeviceValue() const;
    QVariantList networkServicesValue() const;
    QVariantList homeServicesValue() const;
    QVariantList deviceListValue() const;

    VpnController* vpnController() const;
    QObject* vpnControllerObject() const;

    void onInit() override;
    void onClose() override;

    // The start, strictly in order: the interim-test flag, the pinned list, the own record, the
    // user key and address, the device list, the polling, the focus events, the engine bridge,
    // the engine start, the Vrek sync (not awaited), the services, the device update and the
    // device list again.
    QCoro::Task<void> startUp();
    // The desktop window gained the focus: the Vrek sync (not awaited), the device update, the
    // device list and the services, in this order.
    Q_INVOKABLE void onWindowFocus();
    QCoro::Task<void> focusRefresh();
    // Follows the focus of the application's windows: a window gaining the focus while none had it
    // runs `onWindowFocus`.
    void listenToWindowFocus(bool on);
    bool isListeningToWindowFocus() const { return bool(m_focusConnection); }

    // Rebuilds `currentDevice` and `deviceList` from the stored list and record: the own record
    // first, then the other online devices, then the other offline ones, each in stored order.
    // Without an own record or with an empty stored list nothing changes.
    Q_INVOKABLE void refreshDeviceListData();
    // `currentDevice` := the stored own record (the old value stays when none is stored).
    void getCurrentDevice();
    // Loads the network's services (the center's network map when the engine is not the source,
    // else the engine's "/config/services"), then reconciles the pinned list. False on an error.
    QCoro::Task<bool> wgGetServices();
    // Starts `wgGetServices` without waiting for it.
    Q_INVOKABLE void loadServices();
    // The service tab was created: logs it and starts a services load.
    Q_INVOKABLE void serviceTabOpened();
    // Each pinned service takes the network's entry with its id, or is dropped when the network
    // has none; the result is stored. With nothing pinned nothing happens.
    void updateHomeServiceData();
    // Adds / removes `networkServices[index]` to / from the DNS-services list; DNS is sent again
    // while the tunnel is connected.
    QCoro::Task<void> saveService(int index);
    QCoro::Task<void> removeService(int index);

    // Whether some pinned entry has the id of `networkServices[index]`.
    Q_INVOKABLE bool isHomeService(int index) const;
    // The service tab's check box for row `index`: unpins or pins the service, starts the
    // DNS-services change (not awaited) and stores the pinned list.
    Q_INVOKABLE void togglePin(int index);
    // Open a pinned service (by its type and value) / a network service (by its protocol and
    // device address) in the system browser; a failed launch is told (a toast and a log line).
    Q_INVOKABLE void openHomeService(int index);
    Q_INVOKABLE void openNetworkService(int index);
    // The connect card's image: the tunnel toggle of the current system (not awaited).
    Q_INVOKABLE void toggleConnect();

    // The addresses the two tabs open.
    static QString homeServiceUrl(const TeamService& service);
    static QString networkServiceUrl(const TeamService& service);
    // The service tab's address column: the device address without its prefix length, and ":" and
    // the port when the service has one.
    static QString serviceAddress(const TeamService& service);
    Q_INVOKABLE QString networkServiceAddress(int index) const;
    // A sideways row's offset after a mouse-wheel turn: the current offset moved by the wheel's
    // vertical delta (turning down moves right), kept within [start, start + extent].
    Q_INVOKABLE static qreal wheelOffset(qreal offset, qreal wheelDeltaY, qreal start, qreal extent);
    // The management console's web address (the endpoints' "console_url" setting).
    Q_INVOKABLE static QString consoleAddress();
    // Copies the console address to the clipboard and toasts "login_copied".
    Q_INVOKABLE void copyConsoleAddress();
    // The ordering of `refreshDeviceListData`.
    static QList<TeamDevice> orderDevices(const TeamDevice& own, const QList<TeamDevice>& stored);

Q_SIGNALS:
    void walletAddressChanged();
    void currentDeviceChanged();
    void networkServicesChanged();
    void homeServicesChanged();
    void deviceListChanged();

private:
    void setWalletAddress(const QString& pubKey, const QString& address);
    static void launch(const QString& url);
    // The engine bridge's initialisation, then the engine start.
    QCoro::Task<void> initEngine();

    HomeModel m_model;
    QString m_userPubKey;
    QString m_walletAddress;
    QMetaObject::Connection m_focusConnection;
    bool m_hadFocusWindow = false;
    // Whether the controller is still alive for coroutines resumed after its removal.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
