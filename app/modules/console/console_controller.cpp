/*
 * Backs the phone console pages: finding the current device, listing and searching the team's
 * devices, and renaming this device. `ConsoleHome::currentDevice` asks the registered home
 * controller first and falls back to the stored record. The page states read through it, so the
 * pages share one source for the own device. A rename goes through `confirm`, `onTapConfirm` and
 * `wgSetDevices`, which either calls the local engine or sends a signed central request, and
 * reports only whether the answer's code was 200.
 */
#include "app/modules/console/console_controller.h"

#include "app/base/config/endpoints.h"
#include "app/base/stores/storage_utils.h"
#include "app/base/utils/app_utils.h"
#include "app/base/utils/loading.h"
#include "app/core/registration/registration.h"
#include "app/data/net/api_service.h"
#include "app/data/net/api_vrek.h"
#include "app/data/net/http_utils.h"
#include "app/modules/home/mobile_home_controller.h"
#include "app/modules/screen_support.h"
#include "app/routes/controller_registry.h"
#include "app/routes/navigator.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QMetaProperty>
#include <QPointer>

namespace {
const char* const homeControllerName = "MobileHomeController";
const char* const currentDeviceProperty = "currentDevice";

// A record handed over as a map, a JSON object or a JSON text; none for anything else.
std::optional<TeamDevice> deviceFrom(const QVariant& value) {
    // An unknown value type, a text that is not a JSON object, or an empty object all give an
    // empty `json` and so no record.
    QJsonObject json;
    if (value.metaType() == QMetaType::fromType<QJsonObject>())
        json = value.toJsonObject();
    else if (value.metaType() == QMetaType::fromType<QVariantMap>())
        json = QJsonObject::fromVariantMap(value.toMap());
    else if (value.metaType() == QMetaType::fromType<QString>())
        json = QJsonDocument::fromJson(value.toString().toUtf8()).object();
    if (json.isEmpty())
        return std::nullopt;
    // Any exception from parsing also becomes no record rather than reaching the caller.
    try {
        return TeamDevice::fromJson(json);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<TeamDevice> storedOwnDevice() {
    // Storage errors are absorbed the same way, as no own record or an empty list, so the pages
    // fall back instead of failing.
    try {
        return StorageUtils::getDeviceInfo();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QList<TeamDevice> storedDevices() {
    try {
        return StorageUtils::getDeviceList();
    } catch (const std::exception&) {
        return {};
    }
}
} // namespace

namespace ConsoleHome {

QObject* homeController() {
    auto& registry = ControllerRegistry::instance();
    const QString name = QString::fromLatin1(homeControllerName);
    // `find` is called only after `isRegistered` answers true; otherwise the result is null.
    return registry.isRegistered(name) ? registry.find(name) : nullptr;
}

std::optional<TeamDevice> currentDevice() {
    QObject* home = homeController();
    // The phone home keeps the whole record; its property is only what its grid shows.
    if (auto* mobile = qobject_cast<MobileHomeController*>(home))
        return mobile->currentDevice();
    // A home controller of another type counts only if it has the property. Its value goes through
    // `deviceFrom`, so a map, a JSON object or a JSON text all work.
    if (home && home->metaObject()->indexOfProperty(currentDeviceProperty) >= 0)
        return deviceFrom(home->property(currentDeviceProperty));
    return storedOwnDevice();
}

QString consoleLoginAddress() {
    QString site = Endpoints::current().consoleUrl;
    // Every trailing slash is removed before the suffix is added, so "site//" gives "site/login/".
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site + QStringLiteral("/login/");
}

} // namespace ConsoleHome

ConsoleController::ConsoleController(QObject* parent) : ScreenController(parent) {}

void ConsoleController::onInit() {
    // The count is read from storage once, at init. This controller does not refresh it later.
    m_deviceCount = int(storedDevices().size());
    emit deviceCountChanged();
    if (QObject* home = ConsoleHome::homeController()) {
        // The name is redrawn whenever the home controller's record changes.
        const int index = home->metaObject()->indexOfProperty(currentDeviceProperty);
        // The connection is made only when the property has a notify signal. That signal is
        // forwarded to this controller's `currentDeviceChanged()`, so views bound to `deviceName`
        // read it again.
        if (index >= 0 && home->metaObject()->property(index).hasNotifySignal())
            connect(home, home->metaObject()->property(index).notifySignal(), this,
                    metaObject()->method(metaObject()->indexOfSignal("currentDeviceChanged()")));
    }
}

QString ConsoleController::deviceName() const {
    const std::optional<TeamDevice> own = ConsoleHome::currentDevice();
    // "---" appears when neither the home controller nor storage gives a record.
    return own ? own->name : QStringLiteral("---");
}

void ConsoleController::openDeviceName() {
    Screens::push(QStringLiteral("console/DeviceNamePage"));
}

void ConsoleController::openDevices() {
    Screens::push(QStringLiteral("console/ConsoleDevicePage"));
}

void ConsoleController::openLoginToPc() {
    Screens::push(QStringLiteral("console/LoginToPcPage"));
}

void ConsoleController::copyConsoleLoginAddress() {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(consoleLoginAddress());
    Screens::toastKey(QStringLiteral("login_copied"));
}

void ConsoleController::openConsoleLogin() {
    Screens::openInBrowser(consoleLoginAddress());
}

DeviceNamePageState::DeviceNamePageState(QObject* parent) : QObject(parent) {
    const std::optional<TeamDevice> own = ConsoleHome::currentDevice();
    m_initialName = own ? own->name : QString();
}

void DeviceNamePageState::confirm(const QString& typed) {
    // A second tap while a rename is running is ignored.
    if (m_busy)
        return;
    // The coroutine takes `this` as a `QPointer` and the text by value, so it holds no plain
    // pointer or caller reference across its suspension.
    Screens::start([](QPointer<DeviceNamePageState> self, QString text) -> QCoro::Task<void> {
        if (self)
            co_await self->onTapConfirm(text);
    }(QPointer<DeviceNamePageState>(this), typed));
}

QCoro::Task<bool> DeviceNamePageState::onTapConfirm(QString typed) {
    // One exit at the end: an early return before the first suspension would not resume the caller.
    bool renamed = false;
    // An empty name only shows a toast; the result stays false and `busy` is never set.
    if (typed.isEmpty()) {
        Screens::toastKey(QStringLiteral("console_device_name"));
    } else {
        QPointer<DeviceNamePageState> self(this);
        m_busy = true;
        emit busyChanged();
        const WgDeviceReq request = WgDeviceReq::rename(typed);
        renamed = co_await wgSetDevices(request);
        // The state may have been destroyed during the request, so `busy` is cleared and
        // `finished` is emitted only if it still exists.
        if (self) {
            m_busy = false;
            emit busyChanged();
            if (renamed) {
                Screens::toastKey(QStringLiteral("login_successful"));
                emit finished();
            }
        }
    }
    co_return renamed;
}

QCoro::Task<bool> DeviceNamePageState::wgSetDevices(WgDeviceReq request) {
    // The try block has no early return, so the loading overlay's dismissal is reached and awaited
    // on every path, including a caught exception.
    const DismissLoading dismiss = showLoading();
    bool renamed = false;
    try {
        // The path is chosen once: an engine that stops answering after the probe fails the request.
        const bool engineAnswers = co_await AppUtils::isPortActive();
        BaseReponseData<> answer;
        if (engineAnswers) {
            ApiService engine(HttpUtils::getWgBaseUrl());
            answer = co_await engine.setDevices(request);
            qDebug().noquote() << QStringLiteral("setDevices: ") + QString::fromUtf8(answer.toJsonText());
        } else {
            // The central path needs only the name. A request with no body or no name signs an
            // empty name.
            const QString name = request.body && request.body->name ? *request.body->name : QString();
            const OrderedJson body = co_await Registration::signDeviceForUpdate(name);
            ApiVrek center;
            answer = co_await center.setDevice(body);
        }
        // Success is judged from `code` after `checkCode`. Any exception thrown inside the try,
        // whether by the probe, either request or the check, gives false.
        NetReponseDataCheck::checkCode(answer, true);
        renamed = answer.code == 200;
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("wgSetDevices err: ") + QString::fromUtf8(e.what()) +
                                  QStringLiteral("\n, stack: ");
        renamed = false;
    }
    co_await dismiss();
    co_return renamed;
}

ConsoleDevicePageState::ConsoleDevicePageState(QObject* parent) : QObject(parent) {
    // The list is built in the constructor, so each new page state shows the devices as they are
    // at that moment.
    getDevicesData();
}

void ConsoleDevicePageState::getDevicesData() {
    const std::optional<TeamDevice> own = ConsoleHome::currentDevice();
    m_all.clear();
    m_ownPubkey.clear();
    m_hasOwn = own.has_value();
    if (own) {
        // The own device comes first, and stored entries with its public key are skipped. For
        // example, own key A with stored A and B gives the rows own, then B.
        m_all << *own;
        m_ownPubkey = own->pubkey;
    }
    for (const TeamDevice& d : storedDevices()) {
        if (!own || d.pubkey != own->pubkey)
            m_all << d;
    }
    m_shown = m_all;
    emit shownDevicesChanged();
}

void ConsoleDevicePageState::searchDevice(const QString& text) {
    m_shown.clear();
    for (const TeamDevice& d : m_all) {
        // The search is case-sensitive over the name and the address, and empty text shows every
        // device; for example "ph" does not match "Phone".
        if (text.isEmpty() || d.name.contains(text, Qt::CaseSensitive) ||
            d.ipaddress.contains(text, Qt::CaseSensitive))
            m_shown << d;
    }
    emit shownDevicesChanged();
}

QVariantList ConsoleDevicePageState::shownRows() const {
    QVariantList rows;
    for (const TeamDevice& d : m_shown) {
        rows << QVariantMap{{QStringLiteral("name"), d.name},
                            {QStringLiteral("ipaddress"), d.ipaddress},
                            {QStringLiteral("platform"), d.platform},
                            {QStringLiteral("isOwn"), m_hasOwn && d.pubkey == m_ownPubkey}};
    }
    return rows;
}
