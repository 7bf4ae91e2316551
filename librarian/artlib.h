// artlib: making and mending clip libraries. The command line, and each command's work.
#pragma once

#include <string>
#include <vector>

inline constexpr int artlib_done = 0;
inline constexpr int artlib_trouble = 1;  // the work failed: nothing was changed
inline constexpr int artlib_usage = 2;    // a wrong command line: nothing was opened

extern const std::string artlib_usage_text;

// Runs artlib on its arguments (those after the program's name) and gives its exit code. Messages go
// to standard error, each beginning "artlib: "; what a command reports to standard output.
int run_artlib(const std::vector<std::string>& arguments, const char* version);
