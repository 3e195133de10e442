#pragma once

#include "app/data/net/engine_requests.h"
#include "app/routes/screen_controller.h"
#include "korvex/models/team_device.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// This device's own record as the console shows it: the mobile home controller's `currentDevice`
// while one is registered, else the stored own record.
namespace ConsoleHome {
std::optional<TeamDevice> currentDevice();
// The registered mobile home controller, or null.
QObject* homeController();
// The management console's login page: the console site's address followed by "/login/".
QString consoleLoginAddress();
} // namespace ConsoleHome

// "/console": the own device's name, the number of stored devices, and the way to the management
// console. Its three pages are pushed as plain pages.
class ConsoleController : public ScreenController {
    Q_OBJECT
    Q_PROPERTY(int deviceCount READ deviceCount NOTIFY deviceCountChanged)
    // The own device's name, "---" when there is no own record.
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY currentDeviceChanged)
    Q_PROPERTY(QString consoleLoginAddress READ consoleLoginAddress CONSTANT)
public:
    explicit ConsoleController(QObject* parent = nullptr);
    // Reads the stored device list once; it is not refreshed while the console is open.
    void onInit() override;

    int deviceCount() const { return m_deviceCount; }
    QString deviceName() const;
    QString consoleLoginAddress() const { return ConsoleHome::consoleLoginAddress(); }

    Q_INVOKABLE void openDeviceName();
    Q_INVOKABLE void openDevices();
    Q_INVOKABLE void openLoginToPc();
    // The login address to the clipboard, with the toast "login_copied".
    Q_INVOKABLE void copyConsoleLoginAddress();
    // The login address in the system browser.
    Q_INVOKABLE void openConsoleLogin();

Q_SIGNALS:
    void deviceCountChanged();
    void currentDeviceChanged();

private:
    int m_deviceCount = 0;
};

// State of `DeviceNamePage`: the typed name and the rename through the engine or the center.
class DeviceNamePageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The own device's name when the page opens ("" when there is none).
    Q_PROPERTY(QString initialName READ initialName CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    explicit DeviceNamePageState(QObject* parent = nullptr);

    QString initialName() const { return m_initialName; }
    bool busy() const { return m_busy; }

    // The confirm button: runs `onTapConfirm` with the typed text.
    Q_INVOKABLE void confirm(const QString& typed);
    // An empty name toasts "console_device_name"; else the rename runs and, when it succeeded,
    // "login_successful" is toasted and `finished` asks the page to close. Answers the outcome.
    QCoro::Task<bool> onTapConfirm(QString typed);
    // Sends the rename to the engine when its local interface answers, else a signed update to the
    // center; true when the answer's code is 200. Failures are printed, never thrown.
    static QCoro::Task<bool> wgSetDevices(WgDeviceReq request);

Q_SIGNALS:
    void busyChanged();
    void finished();

private:
    QString m_initialName;
    bool m_busy = false;
};

// State of `ConsoleDevicePage`: every device (the own one first) and the ones the search shows.
class ConsoleDevicePageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Rows for the view: {name, ipaddress, platform, isOwn}.
    Q_PROPERTY(QVariantList shownDevices READ shownRows NOTIFY shownDevicesChanged)
public:
    explicit ConsoleDevicePageState(QObject* parent = nullptr);

    // The own record (when there is one), then the stored devices with another public key, in
    // stored order; the search shows all of them.
    void getDevicesData();
    // Empty text: every device; else those whose name or address contains `text` (case-sensitive).
    Q_INVOKABLE void searchDevice(const QString& text);

    const QList<TeamDevice>& allDevices() const { return m_all; }
    const QList<TeamDevice>& shownDevices() const { return m_shown; }
    QVariantList shownRows() const;

Q_SIGNALS:
    void shownDevicesChanged();

private:
    QList<TeamDevice> m_all;
    QList<TeamDevice> m_shown;
    QString m_ownPubkey;
    bool m_hasOwn = false;
};
