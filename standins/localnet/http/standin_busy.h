#pragma once

#include <QtGlobal>

// The wall time during which at least one stand-in is at work on a request, so that a benchmark can
// tell the client's own time from the time it waited on the stand-ins. Overlapping and nested work
// (the engine calling the center while it handles a request) counts once.
namespace StandinBusy {
void enter();
void leave();
// Nanoseconds with at least one stand-in at work, since the process started.
qint64 nanos();

class Scope {
public:
    Scope() { enter(); }
    ~Scope() { leave(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};
} // namespace StandinBusy
