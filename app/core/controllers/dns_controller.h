#pragma once

#include "korvex/models/ordered_json.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QStringList>

// The tunnel's DNS: the resolver lists derived from the user's network settings, the host table of
// the user's devices, and the DNS configuration sent to the engine.
class DnsController {
public:
    DnsController() = delete;

    static const QStringList defaultResolvers; // "8.8.8.8", "114.114.114.114", "1.1.1.1"
    static const QString tunnelDns;            // "100.100.100.100"

    // The resolvers of the user's network: the cached Vrek DNS list as it is (its IP addresses of
    // either family; other entries are dropped and logged), else the defaults.
    static QStringList dnsByConfig();
    // The engine's upstream resolvers; the defaults only when the network names none (never in place
    // of entries that were dropped).
    static QStringList dnsForSdk();
    // The DNS list of the operating system's tunnel.
    static QStringList dnsForSystem();
    // Host name with a trailing dot -> [address], in insertion order (a later entry replaces an
    // earlier one in place). Errors reach the caller.
    static QCoro::Task<QList<QPair<QString, QStringList>>> getHosts();
    // Builds the DNS configuration and sends it; false on any error or a code other than 200.
    static QCoro::Task<bool> setDNS();
    // POST "/config/dns" with one request; true exactly for code 200.
    static QCoro::Task<bool> wgSetDNS(OrderedJson request);
    // The request body `setDNS` sends (without sending it).
    static QCoro::Task<OrderedJson> buildDnsRequest();
};

// DNS-over-HTTPS lookup of a host name (passed with its trailing dot): the "data" of every record
// that holds an IP address of either family, in order (other records, such as aliases, are dropped
// with a log line); empty for any status other than 200 or an answer without records. Transport
// errors reach the caller.
QCoro::Task<QStringList> dnsResolve(QString host);
