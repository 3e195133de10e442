#pragma once

#include "korvex/models/chain_mode.h"

#include <QString>
#include <QStringList>

namespace AppConstants {

// The application's name and window title.
inline const QString appName = QStringLiteral("Plovera");
// The name of the single-instance guard.
inline const QString instanceName = QStringLiteral("instance_checker");
// The chain network the engine is told.
inline constexpr ChainMode chainMode = ChainMode::devnet;

// The log e-mail.
inline const QStringList supportEmails = {QStringLiteral("support@plovera.app"),
                                          QStringLiteral("logs@plovera.app")};
inline const QString logEmailSubject = QStringLiteral("Plovera App Logs");
inline const QString logEmailBody = QStringLiteral("Plovera log file");

} // namespace AppConstants
