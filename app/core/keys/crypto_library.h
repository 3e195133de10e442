#pragma once

// The process's set-up of libcrypto (OpenSSL).
namespace CryptoLibrary {

// Initialises libcrypto without the clean-up it otherwise registers for the process's exit. That
// clean-up frees the library's per-thread state (random generators, error queues) of every thread,
// while a worker thread that has just finished may be freeing its own: an exit at that moment
// freed the same state twice. Without it the system reclaims the memory at exit, and each thread
// still frees its own state when it ends. Call at the start of the process, before any other use
// of the library; a later call changes nothing.
void initialiseForProcess();

} // namespace CryptoLibrary
