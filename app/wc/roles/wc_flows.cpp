/*
 * Keeps the one installed WcFlows behind a function-local static and sends every call through it.
 * Until install receives a non-null implementation, each operation throws a runtime_error that
 * names itself.
 */
#include "app/wc/roles/wc_flows.h"

#include <stdexcept>

namespace {
std::shared_ptr<WcFlows>& installed() {
    // The fallback is created on first use, so it exists before any install call whatever the
    // static initialisation order.
    static std::shared_ptr<WcFlows> flows = std::make_shared<NotWiredWcFlows>();
    return flows;
}
[[noreturn]] void notWired(const char* operation) {
    throw std::runtime_error(std::string("walletconnect: ") + operation + " is not wired");
}
} // namespace

WcFlows& WcFlows::current() {
    return *installed();
}
void WcFlows::install(std::shared_ptr<WcFlows> flows) {
    // A null argument puts the throwing default back, so current() never dereferences an empty
    // pointer.
    installed() = flows ? std::move(flows) : std::make_shared<NotWiredWcFlows>();
}

QCoro::Task<bool> NotWiredWcFlows::registerDeviceToQiv(QString) {
    // The co_return after the throw is never reached; it only makes the body a coroutine returning
    // the declared task type.
    notWired("registerDeviceToQiv");
    co_return false;
}
QCoro::Task<QJsonObject> NotWiredWcFlows::signDeviceForSub(QString) {
    notWired("signDeviceForSub");
    co_return {};
}
QCoro::Task<QJsonObject> NotWiredWcFlows::signForAdmin() {
    notWired("signForAdmin");
    co_return {};
}
void NotWiredWcFlows::checkCwTxSignRequest(const QJsonObject&) {
    // This one is not a coroutine, so its throw goes straight to the caller.
    notWired("CwTxSignReq");
}
QCoro::Task<QByteArray> NotWiredWcFlows::cwTxSign(QJsonObject) {
    notWired("cwTxSign");
    co_return {};
}
QCoro::Task<QStringList> NotWiredWcFlows::deviceEntryPublicKeys() {
    notWired("deviceEntryPublicKeys");
    co_return {};
}
QCoro::Task<void> NotWiredWcFlows::subRegisterDevice(QString, QString, QString, QJsonObject) {
    notWired("Sub.registerDevice");
    co_return;
}
QCoro::Task<std::optional<QString>> NotWiredWcFlows::getDeviceTag() {
    notWired("getDeviceTag");
    co_return std::nullopt;
}
