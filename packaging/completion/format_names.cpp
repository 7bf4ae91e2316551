// Prints the names of artexport's output formats, in the table's order, separated by blanks: the
// build puts them into artexport's bash completion.
#include <cstdio>

#include "output_formats.h"

int main()
{
    const char* separator = "";
    for (const OutputFormat& format : output_formats()) {
        std::printf("%s%s", separator, format.name);
        separator = " ";
    }
    std::printf("\n");
    return std::ferror(stdout) != 0 || std::fflush(stdout) != 0 ? 1 : 0;
}
