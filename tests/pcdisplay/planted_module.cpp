// A module that someone other than the running user might plant where the programs look for their
// modules. Loading it runs its constructor, which leaves a marker file (named by
// ARTSPLIT_TEST_PLANTED_MARKER) behind: a test that finds no marker knows it never ran. It has the
// window's entry, so that a module of this kind that may be loaded is loaded and found.
#include "window_module.h"

#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void leave_marker()
{
    const char* marker = std::getenv("ARTSPLIT_TEST_PLANTED_MARKER");
    if (marker != nullptr && *marker != '\0') {
        if (std::FILE* file = std::fopen(marker, "a")) {
            std::fputs("the planted module ran\n", file);
            std::fclose(file);
        }
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) DisplayBackend* PCDISPLAY_WINDOW_ENTRY(const DisplaySettings*,
                                                                                       std::string* why_not)
{
    *why_not = "the planted module was started";
    return nullptr;
}
