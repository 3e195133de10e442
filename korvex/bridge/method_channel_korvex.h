#pragma once

#include "korvex/bridge/binary_messenger.h"
#include "korvex/bridge/engine_library.h"
#include "korvex/bridge/korvex_platform.h"
#include "korvex/bridge/method_channel.h"

#include <functional>

// The engine bridge over the method channel "korvex" (standard method codec). On Windows the
// engine start and the device registration go to the engine library instead, "initialize" and
// "getLogFile" answer without a call, and "helperKill" answers true without a call everywhere
// but macOS. An answer of the wrong type is an error in the caller.
class MethodChannelKorvex : public KorvexPlatform {
    Q_OBJECT
public:
    static constexpr const char* kChannel = "korvex";

    // The outside values the bridge reads at each call.
    struct Settings {
        // The center server's base address handed to the registration.
        std::function<QString()> centerBaseUrl;
        // The application support directory (the Windows engine log lies in it).
        std::function<QString()> supportDir;
        // The engine library used on Windows.
        std::function<EngineLibrary&()> engineLibrary;
    };
    static Settings defaultSettings();

    explicit MethodChannelKorvex(BinaryMessenger* messenger = &HostMessenger::application(),
                                 Settings settings = defaultSettings());

    const MethodChannel& channel() const { return m_channel; }

    QCoro::Task<bool> initialize() override;
    QCoro::Task<QString> runEngine(EngineInfo info, std::optional<ConnectConfig> config) override;
    QCoro::Task<QString> registerDevice(UserSigned signedPayload, QString devicePrivkey) override;
    QCoro::Task<bool> connect(ConnectConfig config) override;
    QCoro::Task<bool> disconnect() override;
    QCoro::Task<bool> updateTun(ConnectConfig config) override;
    QCoro::Task<qint64> getFd() override;
    QCoro::Task<QString> getGateway() override;
    QCoro::Task<bool> routeAdd(QString gateway, QString route) override;
    QCoro::Task<bool> routeDelete(QString route) override;
    QCoro::Task<QString> getIpSegment() override;
    QCoro::Task<QString> getLogFile() override;
    QCoro::Task<QString> getSdkVersion() override;
    QCoro::Task<QString> getRoute() override;
    QCoro::Task<QString> getDns() override;
    QCoro::Task<QString> getLog() override;
    QCoro::Task<bool> exitApp() override;
    QCoro::Task<bool> helperInstall() override;
    QCoro::Task<bool> helperUninstall() override;
    QCoro::Task<bool> helperUpdate() override;
    QCoro::Task<bool> helperUninstallByScript() override;
    QCoro::Task<bool> helperKill() override;
    QCoro::Task<QString> getHelperStatus() override;
    QCoro::Task<QString> helperWhoami() override;

    // The Windows engine log path: "brevox.txt" in the support directory, with the separators of the
    // machine the build runs on.
    QString windowsLogFile() const;

private:
    QCoro::Task<bool> invokeBool(QString method, QVariant arguments = {});
    QCoro::Task<QString> invokeText(QString method, QVariant arguments = {});
    QCoro::Task<QVariant> handleNativeCall(MethodCall call);

    MethodChannel m_channel;
    Settings m_settings;
};
