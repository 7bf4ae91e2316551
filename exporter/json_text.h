// Text as JSON strings for --list --json: clip names in the PC's code page 437 as the Unicode
// characters the PC shows for their bytes, paths as they are where they are UTF-8 already.
#pragma once

#include <string>
#include <string_view>

// Text as a JSON string, quotes and all: its bytes as they are (UTF-8 already, or bytes the reader
// takes as they come), the quote, the backslash and the control bytes escaped.
std::string json_quoted(std::string_view text);

// A clip's name (code page 437 bytes) as a JSON string, quotes and all, in UTF-8.
std::string json_string(const std::string& pc_text);

// A path as a JSON string: kept as it is where it is valid UTF-8, else read as code page 437.
std::string json_path(const std::string& path);
