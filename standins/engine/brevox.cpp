// The exported C functions of the stand-in engine library.
#include "engine_busy.h"
#include "engine_host.h"

#include <QByteArray>
#include <QMutex>

#define BREVOX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Each answer stays valid until the next call of the same function (the library owns it).
QMutex g_answerMutex;
QByteArray g_runAnswer;
QByteArray g_registerAnswer;
} // namespace

BREVOX_EXPORT const char* RunEngine(const char* engineInfo) {
    const EngineBusy::Scope busy;
    const QByteArray info = engineInfo ? QByteArray(engineInfo) : QByteArray();
    const QByteArray result = EngineHost::run(info).toUtf8();
    QMutexLocker lock(&g_answerMutex);
    g_runAnswer = result;
    return g_runAnswer.constData();
}

BREVOX_EXPORT const char* RegisterDevice(const char* devicePrivkey, const char* userSigned,
                                         const char* baseUrl) {
    const EngineBusy::Scope busy;
    const QByteArray result = EngineRegistration::registerDevice(
        QString::fromUtf8(devicePrivkey ? devicePrivkey : ""), QByteArray(userSigned ? userSigned : ""),
        QString::fromUtf8(baseUrl ? baseUrl : ""));
    QMutexLocker lock(&g_answerMutex);
    g_registerAnswer = result;
    return g_registerAnswer.constData();
}

// For benchmarks of a host process: `enter` and `leave` bracket the engine's own work (the two calls
// above and each API request), so the host can tell its own time from the engine's.
BREVOX_EXPORT void BrevoxSetBusyHooks(void (*enter)(), void (*leave)()) {
    EngineBusy::setHooks(enter, leave);
}
