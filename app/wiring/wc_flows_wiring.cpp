/*
 * Implements the WalletConnect handlers' operations by forwarding to registration, the
 * contract-transaction signer and the Vrek key listing. `recordKeys` reads every key of the Vrek
 * record from the drive chosen in `AppConfig`: from the center in one call, or from the chain page
 * by page. `deviceEntryPublicKeys` builds on that listing. `makeWcFlows` hands out a fresh
 * instance for `installWalletConnectWiring`.
 */
#include "app/base/config/app_config.h"
#include "app/core/chain/chain_context.h"
#include "app/core/chain/chain_records.h"
#include "app/core/chain/cw_access.h"
#include "app/core/chain/qiv_utils.h"
#include "app/core/keys/identity_hooks.h"
#include "app/core/registration/registration.h"
#include "app/core/vrek/vrek_keys.h"
#include "app/core/vrek/vrek_store.h"
#include "app/wc/roles/wc_flows.h"
#include "app/wiring/app_wiring.h"

#include <stdexcept>

namespace {

// Every key of the user's Vrek record on the active drive (the chain drive in pages). A listing
// that cannot be read is a failure, never an empty list: callers decide on it what to refuse.
QCoro::Task<QStringList> recordKeys() {
    QStringList keys;
    // Only the center drive is read in one call; any other drive value takes the paged chain path.
    if (AppConfig::vrekDataDrive == VrekDataDrive::center) {
        const std::optional<VrekDataKeys> listing = co_await Vrek::centerGetKeys();
        if (!listing)
            throw std::runtime_error("the keys of the Vrek data cannot be read from the center");
        keys = listing->keys;
    } else {
        // Paging stops once the collected keys reach the reported total. With a total of 250 and
        // 100 per page, pages 0, 1 and 2 add 100, 100 and 50 keys, and the loop stops at 250.
        constexpr int pageSize = 100;
        for (int page = 0;; ++page) {
            const std::optional<VrekDataKeys> listing = co_await QivUtils::getQivKeys(page, pageSize);
            if (!listing)
                throw std::runtime_error("the keys of the Vrek data cannot be read from the chain");
            // An empty page also ends the loop, so a total larger than what the chain actually
            // delivers cannot cause endless paging.
            if (listing->keys.isEmpty())
                break;
            keys += listing->keys;
            if (keys.size() >= listing->total)
                break;
        }
    }
    co_return keys;
}

// The WalletConnect handlers' operations over the registration flows, the chain and the Vrek data.
class AppWcFlows : public WcFlows {
public:
    QCoro::Task<bool> registerDeviceToQiv(QString devicePublicKeyHex) override {
        const std::optional<QivVrekDevice> entry =
            co_await Registration::registerDeviceToQiv(devicePublicKeyHex);
        co_return entry.has_value();
    }
    QCoro::Task<QJsonObject> signDeviceForSub(QString deviceName) override {
        const OrderedJson answer = co_await Registration::signDeviceForSub(deviceName);
        co_return answer.toJsonObject();
    }
    QCoro::Task<QJsonObject> signForAdmin() override {
        const OrderedJson answer = co_await Registration::signForAdmin();
        co_return answer.toJsonObject();
    }
    // The request is parsed and the result discarded, so only a failure of the parse itself can
    // reach the caller.
    void checkCwTxSignRequest(const QJsonObject& params) override { CwTxSignReq::fromJson(params); }
    QCoro::Task<QByteArray> cwTxSign(QJsonObject params) override {
        const CwTxSignReq request = CwTxSignReq::fromJson(params);
        // Without a contract address in the request, the Vrek data contract of the current chain
        // context is used.
        const QString contract = request.contractAddress.value_or(ChainContext::current().vrekDataContract);
        const Fee fee = request.toPbFee();
        WalletPtr wallet = co_await IdentityHooks::walletProvider().getWallet();
        const Cosmos::SignedTx tx = co_await ::cwTxSign(contract, fee, request.message, wallet);
        co_return tx.txRawBytes();
    }
    QCoro::Task<QStringList> deviceEntryPublicKeys() override {
        const QStringList keys = co_await recordKeys();
        QStringList publicKeys;
        for (const QString& key : keys)
            if (VrekKeys::isDeviceKey(key))
                publicKeys << key.mid(VrekKeys::devicePrefix.size());
        co_return publicKeys;
    }
    QCoro::Task<void> subRegisterDevice(QString devicePri, QString devicePub, QString qivNode,
                                        QJsonObject sign) override {
        co_await Registration::Sub::registerDevice(devicePri, devicePub, qivNode, sign);
    }
    QCoro::Task<std::optional<QString>> getDeviceTag() override {
        const std::optional<QString> tag = co_await Registration::getDeviceTag();
        co_return tag;
    }
};

} // namespace

namespace AppWiring {

std::shared_ptr<WcFlows> makeWcFlows() {
    return std::make_shared<AppWcFlows>();
}

} // namespace AppWiring
