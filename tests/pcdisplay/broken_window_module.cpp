// A window module that cannot be loaded: it needs a library the loader cannot find (absent_library),
// as the real one does on a machine without libSDL2. Were it loaded all the same, its entry would say
// so.
#include "window_module.h"

extern "C" int pcdisplay_test_absent_library();

extern "C" __attribute__((visibility("default"))) DisplayBackend* PCDISPLAY_WINDOW_ENTRY(const DisplaySettings*,
                                                                                       std::string* why_not)
{
    *why_not = "the broken module was loaded (" + std::to_string(pcdisplay_test_absent_library()) + ")";
    return nullptr;
}
