#pragma once

// Marks the engine's work on a request for a benchmark of the host process that wants the client's
// own time apart from the stand-ins' (see BrevoxSetBusyHooks). Without hooks nothing is recorded.
namespace EngineBusy {
using Hook = void (*)();
void setHooks(Hook enter, Hook leave);
void enter();
void leave();

class Scope {
public:
    Scope() { enter(); }
    ~Scope() { leave(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};
} // namespace EngineBusy
