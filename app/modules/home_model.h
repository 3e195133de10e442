#pragma once

#include "korvex/models/team_device.h"
#include "korvex/models/team_service.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

class VpnController;

// The network data that both home screens show, and that the screens around them (service sheets
// and tab, account pages, console) read and change through the home controller: this device's own
// record, the network's devices in display order, the network's services and the pinned services.
// It holds the rules the phone and the desktop layout share: the display order, the stored values
// (a damaged one is dropped with a log line, so that the rest of a start still runs), one services
// load from the current source, the pins following the network, the pin toggle with the
// DNS-services list beside it, the maps the views read, and the refresh of a resume or a focus.
// Each home controller owns one and keeps only what its layout does differently.
class HomeModel : public QObject {
    Q_OBJECT
public:
    explicit HomeModel(QObject* parent = nullptr);

    const std::optional<TeamDevice>& currentDevice() const { return m_currentDevice; }
    // The own record first, then the other online devices, then the offline ones.
    const QList<TeamDevice>& devices() const { return m_devices; }
    const QList<TeamService>& networkServices() const { return m_networkServices; }
    const QList<TeamService>& homeServices() const { return m_homeServices; }

    // Replace a list (the views redraw); nothing is stored.
    void setNetworkServices(QList<TeamService> services);
    void setHomeServices(QList<TeamService> services);

    // The own record first (whatever its `active`), then the stored devices whose `active` is 1,
    // then the other stored devices, each group in stored order; a stored entry with the own
    // `pubkey` is not shown a second time.
    static QList<TeamDevice> orderDevices(const TeamDevice& own, const QList<TeamDevice>& stored);

    // `homeServices` := the stored pinned list (empty when none is stored).
    void loadHomeServices();
    // `currentDevice` := the stored own record when one is stored, else it stays; answers the
    // stored record.
    std::optional<TeamDevice> loadCurrentDevice();
    // `currentDevice` and `devices` from the stored device list and own record. Without an own
    // record or with an empty stored list nothing changes and the answer is false.
    bool refreshDevices();

    // One services load from the current source: the center's network map when the engine is not
    // the source (`AppUtils::isApiSource`), else the engine's GET "/config/services", whose
    // envelope goes to `logReply` and whose refusal shows the envelope's msg (or "error").
    struct ServicesLoad {
        enum Kind {
            Listed,  // `services` is the network's list
            Refused, // the engine refused (shown); the list stays as it was
            Missing, // the source answered without a service list
        } kind = Missing;
        QList<TeamService> services;
    };
    static QCoro::Task<ServicesLoad> loadServices(std::function<void(const QString&)> logReply);

    // Each pinned service takes the network's entry with its id, or leaves when the network has
    // none; the result is stored. With nothing pinned nothing happens (nothing is stored).
    void updateHomeServiceData();
    bool isHomeService(qint64 id) const;
    // The tap on network service `index`: unpinned when pinned, else pinned at the end. Both
    // lists are replaced (every view of them redraws) and the pins are stored. Answers whether
    // the service was pinned, none for an index out of range.
    std::optional<bool> togglePin(int index);
    // Adds / removes network service `index` to / from the stored DNS-services list (no duplicate
    // check); DNS is sent again while `vpn` is connected. Nothing for an index out of range.
    QCoro::Task<void> saveService(int index, const VpnController& vpn);
    QCoro::Task<void> removeService(int index, const VpnController& vpn);

    // The refresh of a return to the foreground or a window focus: the Vrek sync (not awaited),
    // the device update, `refreshDevices`, then `loadServices` of the layout.
    QCoro::Task<void> refresh(std::function<QCoro::Task<bool>()> loadServices);

    // What the views read of one service or device: the record's JSON fields, with the drawing
    // ("icon", the generic one for a protocol or system without its own) and, for a service, its
    // address line ("addressLine"), tag and browser address, for a device whether it is online.
    static QVariantMap serviceView(const TeamService& s);
    static QVariantMap deviceView(const TeamDevice& d);
    static QVariantList serviceViews(const QList<TeamService>& services);
    static QVariantList deviceViews(const QList<TeamDevice>& devices);
    // The service's device address without its prefix length, and the browser address of an
    // HTTP-type service ("" for other protocols).
    static QString serviceAddress(const TeamService& s);
    static QString serviceBrowserUrl(const TeamService& s);

Q_SIGNALS:
    void currentDeviceChanged();
    void devicesChanged();
    void networkServicesChanged();
    void homeServicesChanged();

private:
    std::optional<TeamDevice> m_currentDevice;
    QList<TeamDevice> m_devices;
    QList<TeamService> m_networkServices;
    QList<TeamService> m_homeServices;
};
