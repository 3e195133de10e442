#pragma once

#include <QString>
#include <QStringList>

// Addresses from outside (a DNS-over-HTTPS resolver, the center's network map, the engine) reach
// the tunnel's routes and system commands only as well-formed IPv4 texts; anything else is dropped
// with a warning in the file log.
namespace RouteCheck {

// Four decimal numbers 0-255 joined by "." (no sign, no blank, no leading zero).
bool isDottedIpv4(const QString& text);
// A dotted IPv4 address, "/" and a prefix length 0-32.
bool isIpv4Route(const QString& text);
// An IPv4 route to one host: a dotted address followed by "/32".
bool isHostRoute(const QString& text);
// `routes` without those that are not IPv4 routes, each dropped one logged under `source`.
QStringList keepRoutes(const QStringList& routes, const QString& source);
// `routes` without those that are not routes to one host (relays and resolvers are hosts: a range
// kept out of the tunnel would take that range's traffic past it), each dropped one logged.
QStringList keepHostRoutes(const QStringList& routes, const QString& source);
// `addresses` without those that are not dotted IPv4 addresses, each dropped one logged.
QStringList keepAddresses(const QStringList& addresses, const QString& source);
// The device's own tunnel address (a route such as "100.64.0.5/32"), "" when it is not one (logged
// under `source`).
QString tunnelAddress(const QString& address, const QString& source);
// `text` as a log line may show it: control characters replaced, at most 64 characters.
QString quoted(const QString& text);

} // namespace RouteCheck
