// artexport's messages on standard error: "artexport: WHAT: WHY", on a line of their own.
#pragma once

#include <string>

class ProgressBar;

// The bar that a message must take off the line first, if any.
extern ProgressBar* shown_progress_bar;

void report_problem(const std::string& what, const std::string& why);
