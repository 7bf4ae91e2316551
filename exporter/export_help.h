// The text of artexport's --help, and the names of its formats as its messages list them.
#pragma once

#include <string>

// The text of --help, its formats from the table of output formats.
const std::string& usage_text();

// The names of the output formats, in the table's order: "png, pcx, ...".
std::string format_names();
