// artexport's messages on standard error: "artexport: WHAT: WHY", on a line of their own.
#pragma once

#include <mutex>
#include <string>

class ProgressBar;

// The bar that a message must take off the line first, if any.
extern ProgressBar* shown_progress_bar;

// Held by every message and every redraw of the bar: the threads that store files write messages
// of their own while the bar moves on.
std::mutex& terminal_lock();

void report_problem(const std::string& what, const std::string& why);
