#pragma once

#include "app/core/controllers/tunnel_deps.h"

// The network's address range from the native side (a first registration).
QCoro::Task<QString> getIpRange();
// The next free address of `range` as "<address>/32", "" when the range is full. The taken
// addresses are those of the network map read with `wallet` (see `TeamController::getTeamInfo`),
// plus the in-tunnel DNS address and 100.127.255.255.
QCoro::Task<QString> getNextIp(QString range, std::optional<TeamCredentials> wallet);
