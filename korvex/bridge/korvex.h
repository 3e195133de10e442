#pragma once

#include "korvex/bridge/korvex_platform.h"
#include "korvex/models/base_reponse.h"
#include "korvex/models/team_device.h"

#include <QObject>

// The engine bridge facade the rest of the application calls. One process-wide instance; it holds
// no state and forwards every operation to KorvexPlatform's instance. Its signals are the two
// broadcast streams of the native side: the tunnel state and the application events.
class Korvex : public QObject {
    Q_OBJECT
public:
    static Korvex& instance();

    QCoro::Task<bool> initialize();
    QCoro::Task<QString> runEngine(EngineInfo info, std::optional<ConnectConfig> config = std::nullopt);
    // Answers the registration envelope read from the engine library's JSON answer; an answer that
    // is not a JSON object or has no "code" is an error. An absent or null "data" is no device.
    QCoro::Task<BaseReponse<TeamDevice>> registerDevice(UserSigned signedPayload, QString devicePrivkey);
    QCoro::Task<bool> connect(ConnectConfig config);
    QCoro::Task<bool> disconnect();
    QCoro::Task<bool> updateTun(ConnectConfig config);
    QCoro::Task<qint64> getFd();
    QCoro::Task<QString> getGateway();
    QCoro::Task<bool> routeAdd(QString gateway, QString route);
    QCoro::Task<bool> routeDelete(QString route);
    QCoro::Task<QString> getIpSegment();
    QCoro::Task<QString> getLogFile();
    QCoro::Task<QString> getSdkVersion();
    QCoro::Task<QString> getRoute();
    QCoro::Task<QString> getDns();
    QCoro::Task<QString> getLog();
    QCoro::Task<bool> exitApp();
    QCoro::Task<bool> helperInstall();
    QCoro::Task<bool> helperUninstall();
    QCoro::Task<bool> helperUpdate();
    QCoro::Task<bool> helperUninstallByScript();
    QCoro::Task<bool> helperKill();
    QCoro::Task<QString> getHelperStatus();
    QCoro::Task<QString> helperWhoami();

    // Reads the registration answer text as BaseReponse<TeamDevice>.
    static BaseReponse<TeamDevice> parseRegistration(const QString& answer);

signals:
    // `state`: 2 connected, 4 disconnected, any other value in progress.
    void stateChanged(int state);
    void appEvent(const QString& event);

private:
    Korvex();
    KorvexPlatform& platform();
    void bind(KorvexPlatform& platform);

    KorvexPlatform* m_bound = nullptr;
};
