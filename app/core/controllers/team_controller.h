#pragma once

#include "app/core/controllers/tunnel_deps.h"
#include "korvex/models/team_info.h"

#include <optional>

// The center's network map of this user, with the devices' names and addresses decrypted.
class TeamController {
public:
    TeamController() = delete;
    // `wallet`: the credentials of a main device's wallet; without them the current wallet's.
    // None for a code other than 200 (its "msg", or "error", shown as a toast) or an absent "data".
    // Errors (for example a wallet that cannot be opened) reach the caller.
    static QCoro::Task<std::optional<TeamInfo>>
    getTeamInfo(std::optional<TeamCredentials> wallet = std::nullopt);
};
