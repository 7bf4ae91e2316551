// Opening files as DOS does: a folder is not a file, and letter case does not matter.
#pragma once

#include <cstdio>
#include <string>

// A failure that the system has no code for: a file that is there but is neither a regular file nor
// a device that can be read (a FIFO, a socket). Outside the system's own codes, so that it can travel
// in errno beside them.
inline constexpr int error_not_regular_file = 0x4E52;

// The message for an error code: the system's, as strerror words it untranslated, or ours for
// error_not_regular_file. Safe to call from any thread (strerror is not); the text stays valid for as
// long as the program runs (for a code the system does not know, until the thread's next call).
const char* error_text(int error_code);

// Opens a file for reading as raw bytes. A folder does not open (errno EISDIR), nor does anything
// else that is neither a regular file nor a device (a FIFO or a socket: errno
// error_not_regular_file); the open itself never waits. Returns null and leaves the failure in errno
// when the file cannot be opened.
std::FILE* open_for_reading(const char* name);

// The name of the file that name refers to, found as DOS finds it: the name itself when such a file
// exists, else the one file in the same folder whose name differs from it only in the case of its
// letters (the first in sorted order if several do). Returns name unchanged when none matches.
std::string find_any_case(const std::string& name);
