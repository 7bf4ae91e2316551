// How artlib fails: a wrong command line, told with the pointer to --help, or the file a run
// failed on and why, told once by run_artlib as "artlib: FILE: WHY"; and its one line of a note.
#pragma once

#include <string>

// A wrong command line: nothing was opened.
struct UsageError {
    std::string what;
};

// What a run failed on: the file, and why. Reported once, as "artlib: FILE: WHY".
struct Trouble {
    std::string file;
    std::string why;
};

// Tells "artlib: FILE: WHY" on standard error, the file's name shown safely.
void tell(const std::string& file, const std::string& why);
