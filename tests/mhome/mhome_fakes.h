#pragma once

// Doubles the phone home's tests share: a package with a fixed version, and a native side that
// answers only the engine bridge's "initialize" (the tunnel itself goes through the fake bridge).

#include "app/base/platform/device_info.h"
#include "korvex/bridge/binary_messenger.h"
#include "korvex/bridge/korvex_error.h"
#include "korvex/bridge/method_channel.h"

#include <QCoroTask>

struct FixedDeviceInfo : DeviceInfo {
    PackageInfo packageInfo() const override { return {"Plovera", "app.plovera", "1.4.2", "57"}; }
    QVariantMap deviceRecord() const override { return {}; }
    QString deviceModel() const override { return QStringLiteral("Pixel"); }
};

inline void answerInitializeOnly() {
    MethodChannel(QStringLiteral("korvex"), &HostMessenger::native())
        .setMethodCallHandler([](MethodCall call) -> QCoro::Task<QVariant> {
            if (call.method != QLatin1String("initialize"))
                throw MissingPluginException(call.method, QStringLiteral("korvex"));
            co_return QVariant(true);
        });
}
