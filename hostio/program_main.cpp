// The one way a program's main ends when memory runs out.
#include "program_main.h"

#include <cstdio>

void tell_out_of_memory(const char* program, void (*before_telling)()) noexcept
{
    if (before_telling != nullptr) {
        try {
            before_telling();
        } catch (...) {  // out of memory again, or a lock that cannot be taken
        }
    }
    std::fflush(stdout);
    std::fprintf(stderr, "%s: out of memory\n", program);
}
