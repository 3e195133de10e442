/*
 * Converts ChainMode to the engine's name and back; matching is case-sensitive and an unknown name
 * gives nullopt.
 */
#include "korvex/models/chain_mode.h"

QString chainModeName(ChainMode mode) {
    switch (mode) {
    case ChainMode::devnet:
        return QStringLiteral("devnet");
    }
    // Reached only for a value outside the enum's members, which is still written as "devnet".
    return QStringLiteral("devnet");
}

std::optional<ChainMode> chainModeFromName(const QString& name) {
    if (name == QLatin1String("devnet"))
        return ChainMode::devnet;
    return std::nullopt;
}
