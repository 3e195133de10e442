/*
 * Keeps the home screens' device and service lists and the rules on them. Stored values are read
 * through `readOrDrop`, so a damaged one is removed and an empty result is used in its place.
 * Devices are rebuilt from storage with the own record first. Services come from either the team
 * info or the engine, and the pinned list is then matched against them by id. Each setter replaces
 * a whole list and emits its change signal, which the owning controller forwards. Pin and
 * DNS-services changes are written to storage at once, and the view maps come from static helpers
 * that need no instance.
 */
#include "app/modules/home_model.h"

#include "app/base/platform/platform.h"
#include "app/base/stores/storage_utils.h"
#include "app/base/utils/app_utils.h"
#include "app/core/controllers/devices_controller.h"
#include "app/core/controllers/dns_controller.h"
#include "app/core/controllers/team_controller.h"
#include "app/core/controllers/tunnel_deps.h"
#include "app/core/controllers/vpn_controller.h"
#include "korvex/models/model_error.h"

#include <QJsonArray>
#include <QPointer>

#include <algorithm>

namespace {

// The protocols and systems with a drawing of their own; others get the generic one.
const QStringList drawnProtocols{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("tcp"),
                                 QStringLiteral("udp"),  QStringLiteral("ssh"),   QStringLiteral("rdp")};
const QStringList drawnPlatforms{QStringLiteral("android"), QStringLiteral("ios"), QStringLiteral("windows"),
                                 QStringLiteral("macos"), QStringLiteral("linux")};

// Lower-cased so that a protocol written "HTTPS" still picks its drawing and its browser address;
// a service without a protocol gives "".
QString protocolOf(const TeamService& s) {
    return s.protocol.value_or(QString()).toLower();
}

// Every entry whose id equals `id` leaves `list`.
void removeId(QList<TeamService>& list, qint64 id) {
    // Duplicates go too: a list holding id 7 twice loses both entries.
    list.removeIf([id](const TeamService& s) { return s.id == id; });
}

// A stored value that cannot be read is dropped: removed, with a warning in the log, so that the
// start that reads it goes on and the next write starts afresh. The value itself is not logged.
template <class Read>
auto readOrDrop(const QString& key, const QString& what, Read read) -> decltype(read()) {
    // `read` is called once. On a throw, the default value of its return type is answered: an
    // empty list or no record. Callers therefore treat a damaged value like a missing one.
    try {
        return read();
    } catch (const std::exception& e) {
        tlog::w(QStringLiteral("home: dropped the damaged stored %1 (%2): %3")
                    .arg(what, key, QString::fromUtf8(e.what())));
        // Removing the key makes the next read find nothing instead of throwing again.
        Platform::preferences().remove(key);
        return {};
    }
}

// Maps each record through `view` in order, one map per record; an empty list gives an empty
// QVariantList.
template <class Record>
QVariantList viewsOf(const QList<Record>& records, QVariantMap (*view)(const Record&)) {
    QVariantList out;
    out.reserve(records.size());
    for (const Record& r : records)
        out << view(r);
    return out;
}

// The engine's service list: a JSON array of service objects.
QList<TeamService> servicesOf(const QJsonValue& data) {
    // Any other shape, or an entry that is not an object, throws ModelError. The error leaves
    // `loadServices` as the task's exception, not as an empty list.
    if (!data.isArray())
        throw ModelError(QStringLiteral("services must be a JSON array"));
    const QJsonArray array = data.toArray();
    QList<TeamService> out;
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array.at(i).isObject())
            throw ModelError(QStringLiteral("services[%1] must be an object").arg(i));
        out << TeamService::fromJson(array.at(i).toObject());
    }
    return out;
}

} // namespace

HomeModel::HomeModel(QObject* parent) : QObject(parent) {}

void HomeModel::setNetworkServices(QList<TeamService> services) {
    m_networkServices = std::move(services);
    emit networkServicesChanged();
}

void HomeModel::setHomeServices(QList<TeamService> services) {
    m_homeServices = std::move(services);
    emit homeServicesChanged();
}

// Two passes over `stored` keep stored order inside each group. Example: own A, stored [B
// inactive, A active, C active] gives [A (own), C, B]; the stored A is skipped because its pubkey
// matches.
QList<TeamDevice> HomeModel::orderDevices(const TeamDevice& own, const QList<TeamDevice>& stored) {
    QList<TeamDevice> out{own};
    for (const TeamDevice& d : stored)
        if (d.pubkey != own.pubkey && d.active == 1)
            out << d;
    for (const TeamDevice& d : stored)
        if (d.pubkey != own.pubkey && d.active != 1)
            out << d;
    return out;
}

void HomeModel::loadHomeServices() {
    setHomeServices(readOrDrop(StorageKeys::homeServices, QStringLiteral("pinned services"),
                               &StorageUtils::getHomeServices));
}

// Unlike `refreshDevices`, a missing record leaves `m_currentDevice` as it was and emits nothing.
std::optional<TeamDevice> HomeModel::loadCurrentDevice() {
    const std::optional<TeamDevice> stored =
        readOrDrop(StorageKeys::deviceInfo, QStringLiteral("device record"), &StorageUtils::getDeviceInfo);
    if (stored) {
        m_currentDevice = stored;
        emit currentDeviceChanged();
    }
    return stored;
}

// Both values are read before either is checked, so a damaged entry in either key is dropped even
// when the other one is missing.
bool HomeModel::refreshDevices() {
    const QList<TeamDevice> stored =
        readOrDrop(StorageKeys::deviceList, QStringLiteral("device list"), &StorageUtils::getDeviceList);
    const std::optional<TeamDevice> own =
        readOrDrop(StorageKeys::deviceInfo, QStringLiteral("device record"), &StorageUtils::getDeviceInfo);
    if (!own || stored.isEmpty())
        return false;
    // The own record is set only together with the list, so the two always come from the same
    // read.
    m_currentDevice = own;
    emit currentDeviceChanged();
    m_devices = orderDevices(*own, stored);
    emit devicesChanged();
    return true;
}

// The load starts as Missing; it changes only when a list arrives or the engine refuses.
QCoro::Task<HomeModel::ServicesLoad> HomeModel::loadServices(std::function<void(const QString&)> logReply) {
    ServicesLoad load;
    const bool apiSource = co_await AppUtils::isApiSource();
    if (apiSource) {
        const std::optional<TeamInfo> info = co_await TeamController::getTeamInfo();
        // Team info without a services field, or no team info at all, leaves the load Missing.
        if (info && info->services) {
            load.kind = ServicesLoad::Listed;
            load.services = *info->services;
        }
        co_return load;
    }
    const ApiReply reply = co_await TunnelDeps::engine().get(QStringLiteral("/config/services"));
    // Every engine reply goes to `logReply`, whether it succeeded or not.
    logReply(QStringLiteral("getServices: ") + reply.toText());
    if (!reply.ok()) {
        // A refusal whose msg is empty toasts nothing; one with no msg at all toasts "error".
        const QString text = reply.msg.value_or(QStringLiteral("error"));
        if (!text.isEmpty())
            tlog::toast(text);
        load.kind = ServicesLoad::Refused;
    } else if (reply.data) {
        load.kind = ServicesLoad::Listed;
        load.services = servicesOf(*reply.data);
    }
    co_return load;
}

// Example: pins [1, 2] with network [1 renamed, 3] give pins [1 with the new name], and 2 leaves
// because the network has no id 2. The pin order is kept, not the network order.
void HomeModel::updateHomeServiceData() {
    if (m_homeServices.isEmpty())
        return;
    // An independent copy, through the JSON form the stored list is written in.
    QList<TeamService> copy = StorageUtils::servicesFromJson(StorageUtils::servicesToJson(m_homeServices));
    // The loop walks the old pins while editing `copy`, so removals never disturb the iteration.
    for (const TeamService& pinned : m_homeServices) {
        const auto match = std::find_if(m_networkServices.cbegin(), m_networkServices.cend(),
                                        [&](const TeamService& s) { return s.id == pinned.id; });
        if (match == m_networkServices.cend()) {
            removeId(copy, pinned.id);
            continue;
        }
        // Every entry in the copy with this id is replaced, duplicates included.
        for (TeamService& entry : copy)
            if (entry.id == pinned.id)
                entry = *match;
    }
    // What is saved is read back from the member after the setter, so storage holds exactly what
    // the views show.
    setHomeServices(copy);
    StorageUtils::saveHomeServices(m_homeServices);
}

bool HomeModel::isHomeService(qint64 id) const {
    return std::any_of(m_homeServices.cbegin(), m_homeServices.cend(),
                       [id](const TeamService& s) { return s.id == id; });
}

// The row is copied before the lists change, so `index` still names the same network service for
// the caller afterwards.
std::optional<bool> HomeModel::togglePin(int index) {
    if (index < 0 || index >= m_networkServices.size())
        return std::nullopt;
    const TeamService service = m_networkServices.at(index);
    QList<TeamService> pinned = m_homeServices;
    const bool wasPinned = isHomeService(service.id);
    if (wasPinned)
        removeId(pinned, service.id);
    else
        pinned << service;
    setHomeServices(pinned);
    // The network list itself is unchanged; this signal makes the per-row pin state, read through
    // `isHomeService`, redraw.
    emit networkServicesChanged();
    StorageUtils::saveHomeServices(m_homeServices);
    // true means the service has just been unpinned, false that it has just been pinned.
    return wasPinned;
}

QCoro::Task<void> HomeModel::saveService(int index, const VpnController& vpn) {
    // One exit at the end: the DNS step runs only for a row that exists.
    bool resend = false;
    if (index >= 0 && index < m_networkServices.size()) {
        QList<TeamService> dns = StorageUtils::getDnsServices();
        dns << m_networkServices.at(index);
        StorageUtils::saveDnsServices(dns);
        // DNS is sent again only while the tunnel is connected; otherwise only the stored list
        // changes.
        resend = vpn.connected();
    }
    if (resend)
        co_await DnsController::setDNS();
}

QCoro::Task<void> HomeModel::removeService(int index, const VpnController& vpn) {
    bool resend = false;
    if (index >= 0 && index < m_networkServices.size()) {
        QList<TeamService> dns = StorageUtils::getDnsServices();
        // Every entry carrying this service's id leaves the stored DNS list.
        removeId(dns, m_networkServices.at(index).id);
        StorageUtils::saveDnsServices(dns);
        resend = vpn.connected();
    }
    if (resend)
        co_await DnsController::setDNS();
}

QCoro::Task<void> HomeModel::refresh(std::function<QCoro::Task<bool>()> loadServices) {
    // The guard lets the later steps stop if the model is destroyed during the device update.
    QPointer<HomeModel> self(this);
    TunnelDeps::hooks().startVrekSync(); // not awaited: it overlaps the rest
    co_await DevicesController::updateDevices();
    // `refreshDevices` and the services load run only after `updateDevices` has completed.
    if (self) {
        refreshDevices();
        // The layout's loader is awaited, but its bool answer is not used here.
        QCoro::Task<bool> loading = loadServices();
        co_await loading;
    }
}

QString HomeModel::serviceAddress(const TeamService& s) {
    return AppUtils::ipPntercept(s.device.ipaddress);
}

QString HomeModel::serviceBrowserUrl(const TeamService& s) {
    const QString protocol = protocolOf(s);
    if (!protocol.contains(QLatin1String("http")))
        return {};
    QString url = protocol + QStringLiteral("://") + serviceAddress(s);
    if (s.port)
        url += QLatin1Char(':') + QString::number(*s.port);
    return url;
}

QVariantMap HomeModel::serviceView(const TeamService& s) {
    const QString protocol = protocolOf(s);
    QString address = protocol + QLatin1Char(':') + serviceAddress(s);
    if (s.port)
        address += QLatin1Char(':') + QString::number(*s.port);
    // Example: "ssh" uses service_ssh.png, while "ftp" or no protocol uses service_other.png.
    const QString icon = drawnProtocols.contains(protocol) ? protocol : QStringLiteral("other");
    // The keys inserted after this overwrite JSON fields of the same name.
    QVariantMap view = s.toJson().toVariantMap();
    view.insert(QStringLiteral("id"), s.id);
    view.insert(QStringLiteral("name"), s.name);
    view.insert(QStringLiteral("icon"),
                QStringLiteral("assets/images/service_") + icon + QStringLiteral(".png"));
    view.insert(QStringLiteral("addressLine"), address);
    // The tag keeps the protocol's original case, unlike the icon and the address line.
    view.insert(QStringLiteral("tag"), s.protocol.value_or(QString()));
    view.insert(QStringLiteral("browserUrl"), serviceBrowserUrl(s));
    return view;
}

QVariantMap HomeModel::deviceView(const TeamDevice& d) {
    const QString platform = d.platform.toLower();
    // A platform outside `drawnPlatforms`, compared in lower case, uses device_other.png.
    const QString icon = drawnPlatforms.contains(platform) ? platform : QStringLiteral("other");
    QVariantMap view = d.toJson().toVariantMap();
    view.insert(QStringLiteral("name"), d.name);
    view.insert(QStringLiteral("ipaddress"), d.ipaddress);
    view.insert(QStringLiteral("pubkey"), d.pubkey);
    view.insert(QStringLiteral("icon"),
                QStringLiteral("assets/images/device_") + icon + QStringLiteral(".png"));
    // Only an `active` of exactly 1 counts as online; any other value shows offline.
    view.insert(QStringLiteral("online"), d.active == 1);
    return view;
}

QVariantList HomeModel::serviceViews(const QList<TeamService>& services) {
    return viewsOf(services, &HomeModel::serviceView);
}

QVariantList HomeModel::deviceViews(const QList<TeamDevice>& devices) {
    return viewsOf(devices, &HomeModel::deviceView);
}
