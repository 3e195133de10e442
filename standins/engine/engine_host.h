#pragma once

#include <QByteArray>
#include <QString>

// Runs the stand-in engine inside the host process: one engine at a time, each in its own thread
// with its own event loop.
namespace EngineHost {
// Parses the EngineInfo JSON, stops a running engine, starts the API on 127.0.0.1:<port> and
// answers "" once it answers, else an error text (never one that quotes the secrets).
QString run(const QByteArray& engineInfoJson);
// Stops the running engine (no-op when none runs).
void stop();
} // namespace EngineHost

// The device registration: answers the JSON envelope {"code", "msg", "data": TeamDevice}.
namespace EngineRegistration {
QByteArray registerDevice(const QString& devicePrivkey, const QByteArray& userSignedJson,
                          const QString& baseUrl);
} // namespace EngineRegistration
