#pragma once

// Installs the real dependencies of the tunnel controllers: the engine API and the center client
// of the HTTP layer, the engine bridge, the key operations, the DNS-over-HTTPS transport of the
// first HTTP client, the translations and the theme, and the address allocator of the key
// operations. Start-up calls it once after the process-wide services exist.
void installTunnelWiring();
