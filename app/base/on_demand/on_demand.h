#pragma once

// A C library loaded the first time the application calls one of its functions.
//
// The Linux executable does not link the libraries that its start calls nothing of (libcrypto,
// libsecp256k1, libqrencode): linked, each is mapped and relocated, and its symbol tables searched
// by every later lookup, before the first screen. Instead each function the application calls is
// defined in this folder with the library's own declaration (its header makes the compiler check
// every signature) and forwards to the same function of the library, which is loaded on the first
// call. A library or function that cannot be found stops the process with its name: carrying on
// would turn into wrong results far from the cause. A function of these libraries that the
// application starts to call needs its definition here: until then the executable's link names it
// as undefined.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace OnDemand {

[[noreturn]] inline void fail(const char* what, const char* name) {
    const char* why = dlerror();
    std::fprintf(stderr, "%s %s: %s\n", what, name, why ? why : "not found");
    std::abort();
}

// The library of that soname, loaded now (its own symbols stay out of the global scope).
inline void* load(const char* soname) {
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        fail("cannot load", soname);
    return handle;
}

template <typename F> F resolve(void* library, const char* name) {
    void* symbol = dlsym(library, name);
    if (!symbol)
        fail("cannot find the function", name);
    return reinterpret_cast<F>(symbol);
}

} // namespace OnDemand

// Inside a forwarding definition: `real` is the library's function of the same name, looked up once
// (thread-safe static initialisation). `library` is a function answering the library's handle.
#define PLOVERA_ON_DEMAND(library, name)                                                                     \
    static const auto real = OnDemand::resolve<decltype(&::name)>(library(), #name)
