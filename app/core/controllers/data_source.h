#pragma once

#include "korvex/models/derp.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>

// The relay (DERP) list of the user's network.
class DataSource {
public:
    DataSource() = delete;
    // From the center's network map or the engine; stored, whatever it holds. Errors reach the caller.
    static QCoro::Task<QList<Derp>> getDerps();
};

// Every relay node of a fresh relay list, in order.
QCoro::Task<QList<Node>> derpGetAllNodes();
// The relay nodes' addresses as host routes ("<address>/32", an IPv6 one "<address>/128"); host
// names are resolved.
QCoro::Task<QStringList> derpGetAllIpv4();
