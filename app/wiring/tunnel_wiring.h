#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class EngineApi;

// Installs the real dependencies of the tunnel controllers: the engine API and the center client
// of the HTTP layer, the engine bridge, the key operations, the DNS-over-HTTPS transport of the
// first HTTP client, the translations and the theme, and the address allocator of the key
// operations, the file log, the toasts, the center's address and logout. Start-up calls it once
// after the process-wide services exist.
//
// `findController` answers the controller registered under a type name in the screens' controller
// registry (created on first use when registered lazily; null when none): the shared
// `VpnController` and the home screens' `refreshDeviceListData` are reached through it.
void installTunnelWiring(std::function<QObject*(const QString& typeName)> findController = {});

// The engine API over the HTTP layer, as `installTunnelWiring` installs it.
std::shared_ptr<EngineApi> makeEngineApi();
