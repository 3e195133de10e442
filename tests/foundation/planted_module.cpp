// A library that someone else might plant where the application looks for its modules: loading it
// runs its constructor, which writes the file named by PLOVERA_PLANTED_MARKER.
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void markLoaded() {
    const char* path = std::getenv("PLOVERA_PLANTED_MARKER");
    if (!path)
        return;
    if (std::FILE* f = std::fopen(path, "w")) {
        std::fputs("the planted constructor ran\n", f);
        std::fclose(f);
    }
}

} // namespace
