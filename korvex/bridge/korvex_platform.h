#pragma once

#include "korvex/models/connect_onfig.h"
#include "korvex/models/engine_info.h"
#include "korvex/models/user_signed.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// The engine bridge's platform interface. Its one real implementation is MethodChannelKorvex;
// tests install their own. Every operation an implementation leaves out fails with a
// "not implemented" error. The two broadcast streams are the signals `stateChanged` (the native
// side's tunnel state: 2 connected, 4 disconnected, anything else in progress) and `appEvent`.
class KorvexPlatform : public QObject {
    Q_OBJECT
public:
    ~KorvexPlatform() override;

    // The process-wide implementation (a MethodChannelKorvex on the host messenger, created at
    // first use and kept).
    static KorvexPlatform& instance();
    // Installs another implementation. It must have been built with the registration token
    // (every subclass passes `token()` to this class's constructor); throws KorvexError otherwise.
    static void setInstance(std::shared_ptr<KorvexPlatform> platform);

    virtual QCoro::Task<bool> initialize();
    virtual QCoro::Task<QString> runEngine(EngineInfo info, std::optional<ConnectConfig> config);
    // Answers the JSON text of the registration envelope.
    virtual QCoro::Task<QString> registerDevice(UserSigned signedPayload, QString devicePrivkey);
    virtual QCoro::Task<bool> connect(ConnectConfig config);
    virtual QCoro::Task<bool> disconnect();
    virtual QCoro::Task<bool> updateTun(ConnectConfig config);
    virtual QCoro::Task<qint64> getFd();
    virtual QCoro::Task<QString> getGateway();
    virtual QCoro::Task<bool> routeAdd(QString gateway, QString route);
    virtual QCoro::Task<bool> routeDelete(QString route);
    virtual QCoro::Task<QString> getIpSegment();
    virtual QCoro::Task<QString> getLogFile();
    virtual QCoro::Task<QString> getSdkVersion();
    virtual QCoro::Task<QString> getRoute();
    virtual QCoro::Task<QString> getDns();
    virtual QCoro::Task<QString> getLog();
    virtual QCoro::Task<bool> exitApp();
    virtual QCoro::Task<bool> helperInstall();
    virtual QCoro::Task<bool> helperUninstall();
    virtual QCoro::Task<bool> helperUpdate();
    virtual QCoro::Task<bool> helperUninstallByScript();
    virtual QCoro::Task<bool> helperKill();
    virtual QCoro::Task<QString> getHelperStatus();
    virtual QCoro::Task<QString> helperWhoami();

signals:
    void stateChanged(int state);
    void appEvent(const QString& event);
    // Emitted on the old instance's holder when `setInstance` installs a new implementation.
    void instanceReplaced();

protected:
    explicit KorvexPlatform(const void* token, QObject* parent = nullptr);
    // The registration token that subclasses hand to the constructor.
    static const void* token();

private:
    const void* m_token;
};
