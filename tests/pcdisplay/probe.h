// Running the test program on the emulated PC, and reading back what it printed.
#pragma once

#include "test_support.h"

#include <sstream>
#include <string>
#include <vector>

namespace probe {

inline test_support::RunResult run(const std::vector<std::string>& actions, test_support::RunOptions options = {})
{
    options.args = actions;
    return test_support::run_program(PCDISPLAY_PROBE, options);
}

inline std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace probe
