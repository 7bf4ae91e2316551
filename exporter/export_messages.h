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

// WHAT is a path or a name, and may have come from anywhere: its control bytes are shown as \xNN,
// so that no byte of it reaches the terminal as a control sequence.
void report_problem(const std::string& what, const std::string& why);

// Takes the progress bar off the terminal, before a message that ends the program.
void clear_progress_bar();

// Flushes standard output; false after telling why when what was written to it did not all get out.
bool flush_standard_output();
