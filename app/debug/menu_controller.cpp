/*
 * Drives the developer menu. entries lists the labels, press starts run for a label, and run sends
 * each label to a navigation or to a test routine that writes its results through DebugOutput. The
 * routines cover the stored data services, balances, the master-key cipher, IP allocation, the
 * engine network map and a WalletConnect sheet. Each routine catches std::exception and reports it
 * under its entry name, so a failing entry ends only itself. sign and copyResult share m_result:
 * signing stores a compact JSON signature there, and copying needs it to be non-empty.
 */
#include "app/debug/menu_controller.h"

#include "app/base/platform/platform.h"
#include "app/base/stores/storage_utils.h"
#include "app/base/utils/app_utils.h"
#include "app/core/accounts/accounts_store.h"
#include "app/core/chain/qiv_utils.h"
#include "app/core/controllers/ip_allocation.h"
#include "app/core/keys/device_keys.h"
#include "app/core/keys/encrypted_text.h"
#include "app/core/keys/master_key.h"
#include "app/core/keys/signatures.h"
#include "app/core/keys/wallet.h"
#include "app/core/languages/translations.h"
#include "app/core/vrek/vrek_store.h"
#include "app/data/net/api_service.h"
#include "app/data/net/http_utils.h"
#include "app/debug/debug_output.h"
#include "app/modules/account/password_pages.h"
#include "app/modules/screen_support.h"
#include "app/routes/controller_registry.h"
#include "app/routes/navigator.h"
#include "app/wc/roles/wc_settings.h"
#include "app/wc/roles/wc_sheet.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>

#include <exception>

namespace {

// Every routine's error line reads "<entry>: <message>" and uses the menu label, so the output
// shows which button failed.
void failed(const QString& entry, const std::exception& e) {
    DebugOutput::error(entry + QStringLiteral(": ") + QString::fromUtf8(e.what()));
}

// An absent listing prints as null; otherwise total and the keys array are written, for example
// total 2 with ["a","b"].
QJsonValue keysJson(const std::optional<VrekDataKeys>& keys) {
    if (!keys)
        return QJsonValue(QJsonValue::Null);
    return QJsonObject{{QStringLiteral("total"), keys->total},
                       {QStringLiteral("keys"), QJsonArray::fromStringList(keys->keys)}};
}

// Each key and value taken from the map becomes one field of the object; an absent map prints as
// null.
QJsonValue valuesJson(const std::optional<VrekValues>& values) {
    if (!values)
        return QJsonValue(QJsonValue::Null);
    QJsonObject out;
    for (const auto& [key, value] : *values)
        out.insert(key, value);
    return out;
}

// The peer metadata passed to the sample WalletConnect sheet.
QJsonObject consoleMetadata() {
    return WcSettings::metadata(QStringLiteral("Plovera console"),
                                QStringLiteral("The management console of the network"));
}

} // namespace

MenuController::MenuController(QObject* parent) : ScreenController(parent) {}

// This order is the menu's order; each label must match a branch of run, except "any", which has
// no branch.
QStringList MenuController::entries() {
    return {QStringLiteral("Bridge"),
            QStringLiteral("any"),
            QStringLiteral("wc dialog fo as"),
            QStringLiteral("portInfo"),
            QStringLiteral("testCenterVrekOperation"),
            QStringLiteral("testQivOperation"),
            QStringLiteral("balances"),
            QStringLiteral("toOnboardingPage"),
            QStringLiteral("resetQivVrekData"),
            QStringLiteral("setQivData"),
            QStringLiteral("getQivData"),
            QStringLiteral("encrypt & decrypt"),
            QStringLiteral("getIpRange"),
            QStringLiteral("WalletConnect"),
            QStringLiteral("getNetworkMap")};
}

// An equal key returns early, so deviceKeyChanged fires only on a real change.
void MenuController::setDeviceKey(const QString& key) {
    if (key == m_deviceKey)
        return;
    m_deviceKey = key;
    emit deviceKeyChanged();
}

// The coroutine is handed to Screens::start instead of being awaited here.
void MenuController::press(const QString& entry) {
    Screens::start(run(entry));
}

// Labels are compared exactly; an unknown label falls through every branch and the task ends
// without output.
QCoro::Task<void> MenuController::run(QString entry) {
    if (entry == QLatin1String("Bridge"))
        Navigator::instance().push(QUrl(QStringLiteral("qrc:/Plovera/Screens/debug/BridgingPage.qml")));
    else if (entry == QLatin1String("wc dialog fo as"))
        co_await wcDialog();
    else if (entry == QLatin1String("portInfo"))
        portInfo();
    else if (entry == QLatin1String("testCenterVrekOperation"))
        co_await testCenterVrekOperation();
    else if (entry == QLatin1String("testQivOperation"))
        co_await testQivOperation();
    else if (entry == QLatin1String("balances"))
        co_await balances();
    else if (entry == QLatin1String("toOnboardingPage"))
        Screens::push(QStringLiteral("account/OnboardingPage"), {{QStringLiteral("fromLogout"), true}});
    else if (entry == QLatin1String("resetQivVrekData"))
        co_await resetQivVrekData();
    else if (entry == QLatin1String("setQivData"))
        co_await setQivData();
    else if (entry == QLatin1String("getQivData"))
        co_await getQivData();
    else if (entry == QLatin1String("encrypt & decrypt"))
        co_await encryptDecrypt();
    else if (entry == QLatin1String("getIpRange"))
        co_await getIpRangeStep();
    else if (entry == QLatin1String("WalletConnect"))
        Navigator::instance().toNamed(QStringLiteral("/walletconnect"));
    else if (entry == QLatin1String("getNetworkMap"))
        co_await getNetworkMap();
    // "any" does nothing.
}

QCoro::Task<void> MenuController::wcDialog() {
    // The sleep is tied to m_sleeps, and the sheet is shown only when the wait reports true.
    const bool waited = co_await Platform::clock().sleep(3000, &m_sleeps);
    if (waited) {
        try {
            const WcSheetData data{
                {QStringLiteral("chains"), QJsonArray{QLatin1String(WcSettings::ChainId)}},
                {QStringLiteral("methods"), QJsonArray{QStringLiteral("auth"), QStringLiteral("cwTxSign")}},
                {QStringLiteral("expiry time"), QString::fromLatin1(SampleExpiry)}};
            // Both step callbacks return a true result at once, so the sheet runs without any
            // network step behind it.
            const WcStep yes = []() -> QCoro::Task<WcStepResult> { co_return WcStepResult::of(true); };
            const QString title = Translations::text(QStringLiteral("wc_auth_connect"));
            const QJsonObject meta = consoleMetadata();
            const QString noTag;
            // noTag is an empty string; the sheet's result value is printed in indented form.
            const WcStepResult result = co_await wcShowData(data, title, meta, yes, yes, noTag);
            DebugOutput::print(QStringLiteral("wc dialog: ") + DebugOutput::indented(result.value));
        } catch (const std::exception& e) {
            failed(QStringLiteral("wc dialog fo as"), e);
        }
    }
}

void MenuController::portInfo() {
    // The engine auth key is a secret: the output says only whether one is stored.
    const bool hasAuthKey =
        Platform::preferences().getString(StorageKeys::uuid).value_or(QString()).size() > 0;
    DebugOutput::print(QStringLiteral("port: ") + QString::number(StorageUtils::getLocalHttpPort()) +
                       QStringLiteral("\nauthKey:") +
                       (hasAuthKey ? QStringLiteral("(stored)") : QStringLiteral("(none)")));
}

QCoro::Task<void> MenuController::testCenterVrekOperation() {
    try {
        // Reads the center keys, writes two entries with the account's wallet, then reads the same
        // two names back, so the last line shows whether the write took effect; a throw at any
        // step skips the rest.
        const std::optional<VrekDataKeys> keys = co_await Vrek::centerGetKeys();
        DebugOutput::print(QStringLiteral("center keys: ") + DebugOutput::indented(keysJson(keys)));
        const WalletPtr wallet = co_await Accounts::getWallet();
        const QString entryKey = QString::fromLatin1(SampleDeviceKey);
        const VrekUpdates values{{QStringLiteral("userkey"), QString::fromLatin1(SampleUserkey)},
                                 {entryKey, QString::fromLatin1(SampleEncryptedText)}};
        const bool written = co_await Vrek::centerSetDatas(values, wallet);
        DebugOutput::print(QStringLiteral("center set: ") +
                           (written ? QStringLiteral("true") : QStringLiteral("false")));
        const QStringList names{QStringLiteral("userkey"), entryKey};
        const std::optional<VrekValues> read = co_await Vrek::centerGetDatas(names);
        DebugOutput::print(QStringLiteral("center datas: ") + DebugOutput::indented(valuesJson(read)));
    } catch (const std::exception& e) {
        failed(QStringLiteral("testCenterVrekOperation"), e);
    }
}

QCoro::Task<void> MenuController::testQivOperation() {
    try {
        // Writes dev_k01, reads it back, lists up to 100 keys from offset 0, then deletes the same
        // name. The last line prints the delete transaction's response code.
        const WalletPtr wallet = co_await Accounts::getWallet();
        OrderedJson values = OrderedJson::object();
        values.insert(QStringLiteral("dev_k01"), QStringLiteral("dev_v01"));
        const bool written = co_await QivUtils::setQivDatas(values, wallet);
        DebugOutput::print(QStringLiteral("qiv setQivDatas: ") +
                           (written ? QStringLiteral("true") : QStringLiteral("false")));
        const QStringList names{QStringLiteral("dev_k01")};
        // No node is given to the read.
        const std::optional<QString> node;
        const std::optional<OrderedJson> read = co_await QivUtils::getQivDatas(names, node);
        DebugOutput::print(QStringLiteral("qiv getQivDatas: ") +
                           (read ? QString::fromUtf8(read->toCompact()) : QStringLiteral("null")));
        const std::optional<VrekDataKeys> keys = co_await QivUtils::getQivKeys(0, 100);
        DebugOutput::print(QStringLiteral("qiv getQivKeys: ") + DebugOutput::indented(keysJson(keys)));
        const Cosmos::TxResponse deleted = co_await QivUtils::deleteTextDatas(names, wallet);
        DebugOutput::print(QStringLiteral("qiv deleteTextDatas: ") + QString::number(deleted.code));
    } catch (const std::exception& e) {
        failed(QStringLiteral("testQivOperation"), e);
    }
}

QCoro::Task<void> MenuController::balances() {
    // shared() may return null; then only an error line is written.
    AccountsStore* store = AccountsStore::shared();
    if (store) {
        const QString address = store->selectedAccount().publicAddress;
        DebugOutput::print(QStringLiteral("will get balances addr: ") + address);
        try {
            // getBalances refreshes the store, and the list is then read from store->balances()
            // rather than from the awaited call.
            co_await store->getBalances(address);
            QJsonArray list;
            for (const Balance& b : store->balances())
                list.append(
                    QJsonObject{{QStringLiteral("denom"), b.denom}, {QStringLiteral("amount"), b.amount}});
            DebugOutput::print(QStringLiteral("balancesList: ") +
                               QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
        } catch (const std::exception& e) {
            failed(QStringLiteral("balances"), e);
        }
    } else {
        DebugOutput::error(QStringLiteral("balances: no account store"));
    }
}

QCoro::Task<void> MenuController::resetQivVrekData() {
    try {
        // Listing keys 0 to 100 after the reset shows what is left.
        const bool reset = co_await Vrek::resetQivDatas();
        DebugOutput::print(QStringLiteral("resetQivDatas: ") +
                           (reset ? QStringLiteral("true") : QStringLiteral("false")));
        const std::optional<VrekDataKeys> keys = co_await QivUtils::getQivKeys(0, 100);
        DebugOutput::print(QStringLiteral("qiv keys: ") + DebugOutput::indented(keysJson(keys)));
    } catch (const std::exception& e) {
        failed(QStringLiteral("resetQivVrekData"), e);
    }
}

QCoro::Task<void> MenuController::setQivData() {
    try {
        OrderedJson inner = OrderedJson::object();
        inner.insert(QStringLiteral("k1"), QStringLiteral("v1"));
        OrderedJson values = OrderedJson::object();
        // The value under dev_01 is itself compact JSON text, {"k1":"v1"}, stored as a string.
        values.insert(QStringLiteral("dev_01"), QString::fromUtf8(inner.toCompact()));
        const WalletPtr noWallet; // the selected account's
        const bool written = co_await QivUtils::setQivDatas(values, noWallet);
        DebugOutput::print(QStringLiteral("setQivData dev_01 ") +
                           (written ? QStringLiteral("true") : QStringLiteral("false")));
    } catch (const std::exception& e) {
        failed(QStringLiteral("setQivData"), e);
    }
}

QCoro::Task<void> MenuController::getQivData() {
    try {
        // The device key pair is sent with the request, and its public key is passed again to
        // toOrderedJson when the record is printed.
        const KeyPair keys = co_await DeviceKeys::getDeviceKeyPair();
        Vrek::GetVrekDataArgs args;
        args.deviceKeyPair = keys;
        const std::optional<QivVrekData> record = co_await Vrek::getVrekData(args);
        // The record holds this device's entry still sealed; no key is written.
        const QJsonValue json =
            record ? QJsonValue(record->toOrderedJson(keys.pub).toJsonValue()) : QJsonValue(QJsonValue::Null);
        DebugOutput::print(QStringLiteral("getQivData: ") + DebugOutput::indented(json));
    } catch (const std::exception& e) {
        failed(QStringLiteral("getQivData"), e);
    }
}

QCoro::Task<void> MenuController::encryptDecrypt() {
    try {
        // The wallet is built from the fixed TestMnemonic, not the selected account, so the master
        // key and the cipher depend only on that phrase.
        const WalletPtr wallet = std::make_shared<const Wallet>(
            Wallet::fromWords(QString::fromLatin1(TestMnemonic).split(QLatin1Char(' '))));
        const QString masterKey = co_await Identity::masterGetMasterKey(wallet);
        const QString message = QStringLiteral("aa");
        DebugOutput::print(QStringLiteral("msg: ") + message);
        // The same master key encrypts "aa" and decrypts the cipher, so the text line can be
        // compared with the msg line.
        const QString cipher = EncryptedText::encryptToBase64(masterKey, message);
        DebugOutput::print(QStringLiteral("cipher: ") + cipher);
        DebugOutput::print(QStringLiteral("text: ") + EncryptedText::decryptFromBase64(masterKey, cipher));
    } catch (const std::exception& e) {
        failed(QStringLiteral("encrypt & decrypt"), e);
    }
}

QCoro::Task<void> MenuController::getIpRangeStep() {
    try {
        const QString range = co_await getIpRange();
        DebugOutput::print(QStringLiteral("ips: ") + range);
    } catch (const std::exception& e) {
        failed(QStringLiteral("getIpRange"), e);
    }
}

QCoro::Task<void> MenuController::getNetworkMap() {
    try {
        // Uses the same engine base address as the bridging page's calls; the envelope is turned
        // into JSON and printed indented.
        ApiService api(HttpUtils::getWgBaseUrl());
        const BaseReponseData<> answer = co_await api.getNetworkMap();
        DebugOutput::print(QStringLiteral("getNetworkMap:\n") + DebugOutput::indented(answer.toJson()));
    } catch (const std::exception& e) {
        failed(QStringLiteral("getNetworkMap"), e);
    }
}

void MenuController::sign() {
    Screens::start(signFlow());
}

QCoro::Task<void> MenuController::signFlow() {
    // QPointer tracks the controller across the awaits, because it may be destroyed during the
    // passcode prompt or the credential read; self is checked again before m_result is touched.
    QPointer<MenuController> self(this);
    // The key is copied before any await, so editing deviceKey afterwards does not change what
    // gets signed.
    const QString text = m_deviceKey;
    if (text.isEmpty()) {
        AppUtils::showToasts(Translations::text(QString::fromLatin1(EnterKeyText)));
    } else {
        // A cancelled prompt (nullopt), a missing store or a destroyed controller ends the flow
        // with no output.
        const std::optional<QString> passcode = co_await PasscodePromptController::promptPassword();
        AccountsStore* store = AccountsStore::shared();
        if (self && passcode && store) {
            const AccountRecord account = store->selectedAccount();
            const auto read =
                co_await store->gateway().readCredentials(account.chainId, account.accountId, *passcode);
            // A failed read writes only its error text; the mnemonic goes to deviceSign and is
            // never printed.
            if (!read.ok()) {
                DebugOutput::error(QStringLiteral("sign: ") + read.error());
            } else {
                try {
                    const QMap<QString, QString> signature =
                        Identity::deviceSign(read.value().mnemonic, text);
                    QJsonObject json;
                    // Each signature entry becomes one JSON field; QMap iterates in key order, so
                    // the same input always gives the same compact text.
                    for (auto it = signature.cbegin(); it != signature.cend(); ++it)
                        json.insert(it.key(), it.value());
                    if (self) {
                        m_result = QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
                        emit resultChanged();
                        AppUtils::showToasts(Translations::text(QString::fromLatin1(SignedText)));
                    }
                } catch (const std::exception& e) {
                    failed(QStringLiteral("sign"), e);
                }
            }
        }
    }
}

void MenuController::copyResult() {
    // Nothing is copied until sign has stored a result.
    if (m_result.isEmpty()) {
        AppUtils::showToasts(Translations::text(QString::fromLatin1(SignFirstText)));
        return;
    }
    // The clipboard may be null; the copied toast is shown either way.
    if (QClipboard* c = QGuiApplication::clipboard())
        c->setText(m_result);
    AppUtils::showToasts(Translations::text(QString::fromLatin1(CopiedText)));
}

QObject* MenuControllerAccess::controller() const {
    auto& registry = ControllerRegistry::instance();
    // The first call creates and registers the controller; later calls return the registered one,
    // so every access shares a single MenuController.
    if (!registry.isRegistered<MenuController>())
        return registry.put<MenuController>(new MenuController());
    return registry.find<MenuController>();
}
