// Opening files as DOS does: a folder is not a file, and letter case does not matter.
#pragma once

#include <cstdio>
#include <string>

// Opens a file for reading as raw bytes. A folder does not open (errno EISDIR). Returns null and
// leaves the failure in errno when the file cannot be opened.
std::FILE* open_for_reading(const char* name);

// The name of the file that name refers to, found as DOS finds it: the name itself when such a file
// exists, else the one file in the same folder whose name differs from it only in the case of its
// letters (the first in sorted order if several do). Returns name unchanged when none matches.
std::string find_any_case(const std::string& name);
