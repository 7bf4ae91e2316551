// ARTSPLIT's saves: the one safe save, and its failures told as ARTSPLIT tells them.
#include "safe_save.h"

#include <cstdio>
#include <string>

#include "console.h"

std::int16_t save_file(const char* name, const std::uint8_t* data, std::size_t size, bool sync)
{
    const SaveOutcome outcome = save_path(name, data, size, sync);
    if (outcome.saved()) {
        return 0;
    }
    if (outcome.refusal != SaveRefusal::none) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", shown_name(name).c_str(), refusal_text(outcome.refusal));
        std::fflush(stderr);
    } else {
        report_error(name, outcome.error);
    }
    return -1;
}
