#pragma once

#include "korvex/models/chain_mode.h"
#include "korvex/models/ordered_json.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The engine's start parameters. It carries the device private key, the engine auth key and the
// master key: its JSON goes to the engine and nowhere else (never to a log or an error text).
struct EngineInfo {
    int port = 0;
    QString userkey;
    QString devicePrivkey;
    QString authKey;
    QString baseUrl;
    ChainMode netMode = ChainMode::devnet;
    QString qiv;
    QString resolverAddress;
    QString masterKey;
    QStringList deny;
    std::optional<QString> logFile; // the engine log path on Windows, else none

    QJsonObject toJson() const;
    OrderedJson toOrderedJson() const;
    QByteArray toJsonText() const { return toOrderedJson().toCompact(); }

    bool operator==(const EngineInfo&) const = default;
};
