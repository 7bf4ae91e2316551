// artexport's messages on standard error.
#include "export_messages.h"

#include <cstdio>

#include "progress_bar.h"

ProgressBar* shown_progress_bar = nullptr;

std::mutex& terminal_lock()
{
    static std::mutex lock;
    return lock;
}

void report_problem(const std::string& what, const std::string& why)
{
    const std::lock_guard<std::mutex> held(terminal_lock());
    if (shown_progress_bar != nullptr) {
        shown_progress_bar->clear();
    }
    std::fflush(stdout);
    std::fprintf(stderr, "artexport: %s: %s\n", what.c_str(), why.c_str());
}
