// artexport's messages on standard error.
#include "export_messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dos_files.h"
#include "progress_bar.h"
#include "shown_name.h"

ProgressBar* shown_progress_bar = nullptr;

std::mutex& terminal_lock()
{
    // Made at the first call, whichever thread makes it. A std::mutex cannot be taken twice by one
    // thread, so a caller that holds it must not call report_problem or clear_progress_bar.
    static std::mutex lock;
    return lock;
}

void report_problem(const std::string& what, const std::string& why)
{
    const std::string shown = shown_name(what);
    const std::lock_guard<std::mutex> held(terminal_lock());
    if (shown_progress_bar != nullptr) {
        shown_progress_bar->clear();
    }
    // Output still buffered goes out first, so that it stands before the message where both reach
    // the same terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "artexport: %s: %s\n", shown.c_str(), why.c_str());
}

void clear_progress_bar()
{
    const std::lock_guard<std::mutex> held(terminal_lock());
    if (shown_progress_bar != nullptr) {
        shown_progress_bar->clear();
    }
}

bool flush_standard_output()
{
    // An earlier write may have failed while this flush succeeds: ferror then tells of it but
    // errno stays 0, and EIO is reported instead.
    errno = 0;
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
        return true;
    }
    report_problem("standard output", error_text(errno != 0 ? errno : EIO));
    return false;
}
