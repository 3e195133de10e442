#pragma once

// The Qt application the engine needs for its event loops. A Qt host already has one; in any other
// host (a plain C program, a script through a foreign-function interface) the engine starts its own
// in a thread of its own, which becomes Qt's main thread, and shuts it down when the process exits.
namespace QtHost {
// True once a Qt application exists (the host's or the engine's own).
bool ensure();
} // namespace QtHost
