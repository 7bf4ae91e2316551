// artlib's lines on standard error.
#include "artlib_messages.h"

#include <cstdio>

#include "shown_name.h"

void tell(const std::string& file, const std::string& why)
{
    std::fprintf(stderr, "artlib: %s: %s\n", shown_name(file).c_str(), why.c_str());
}
