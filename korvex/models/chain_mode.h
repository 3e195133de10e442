#pragma once

#include <QString>

#include <optional>

// The chain network the engine works against; the program knows one.
enum class ChainMode { devnet };

// The member name as the engine reads it ("devnet").
QString chainModeName(ChainMode mode);
std::optional<ChainMode> chainModeFromName(const QString& name);
