#pragma once

#include <QString>
#include <QStringList>

// Addresses from outside (a DNS-over-HTTPS resolver, the center's network map, the engine, the
// network's shared data) reach the tunnel's routes, its DNS and system commands only as IP literals
// of either family, with a prefix length within that family's range where a prefix is written;
// anything else is dropped with a warning in the file log that tells what the text was.
namespace RouteCheck {

enum class Family { None, IPv4, IPv6 };

// Four decimal numbers 0-255 joined by "." (no sign, no blank, no leading zero).
bool isDottedIpv4(const QString& text);
// An IPv6 literal (hexadecimal groups and ":", possibly ending in a dotted IPv4 address), without
// brackets, blanks or a zone ("%en0").
bool isIpv6(const QString& text);
// The family of an address written without a prefix; None when it is not an IP literal.
Family familyOf(const QString& address);
// An IP literal of either family without a prefix.
bool isIpAddress(const QString& text);
// An IP literal, "/" and a prefix length within its family's range (0-32, 0-128).
bool isRoute(const QString& text);
// A route to one host: an IPv4 address with "/32" or an IPv6 address with "/128".
bool isHostRoute(const QString& text);
// An IP literal with or without a prefix (the form a device's own address may have).
bool isAddressOrRoute(const QString& text);

// What a text is, for the log line that drops it ("an IPv4 range", "an IPv6 prefix above 128", "not
// an IP address", ...), in words that do not repeat the text itself.
QString describe(const QString& text);

// `routes` without those that are not routes, each dropped one logged under `source`.
QStringList keepRoutes(const QStringList& routes, const QString& source);
// `routes` without those that are not routes to one host (relays and resolvers are hosts: a range
// kept out of the tunnel would take that range's traffic past it), each dropped one logged.
QStringList keepHostRoutes(const QStringList& routes, const QString& source);
// `addresses` without those that are not IP addresses, each dropped one logged.
QStringList keepAddresses(const QStringList& addresses, const QString& source);
// The device's own tunnel address as it is ("100.64.0.5/32", "100.64.0.5", "fd7a::5/128"), "" when
// it is not an IP literal with or without a prefix (logged under `source`).
QString tunnelAddress(const QString& address, const QString& source);
// `text` as a log line may show it: control characters replaced, at most 64 characters.
QString quoted(const QString& text);

} // namespace RouteCheck
