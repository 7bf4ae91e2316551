// ARTSPLIT's saves: the one safe save, and its failures told as ARTSPLIT tells them.
#include "safe_save.h"

#include <cstdio>
#include <string>

#include "console.h"

std::int16_t save_file(const char* name, const std::uint8_t* data, std::size_t size, bool sync)
{
    const Outcome<void> outcome = save_path(name, data, size, sync);
    if (outcome.ok()) {
        return 0;
    }
    const Failure& failure = outcome.failure();
    if (failure.error == 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", shown_name(name).c_str(), failure_reason(failure).c_str());
        std::fflush(stderr);
    } else {
        report_error(name, failure.error);
    }
    return -1;
}
