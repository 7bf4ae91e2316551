// The one way a program's main ends when memory runs out: "NAME: out of memory" on standard error,
// after what the program has written so far, and exit status 1.
#pragma once

#include <new>

inline constexpr int out_of_memory_status = 1;

// Tells "program: out of memory". before_telling (may be null) first puts the terminal back as the
// program found it (the text screen, no progress bar); whatever it throws is let go, and the
// message goes out all the same.
void tell_out_of_memory(const char* program, void (*before_telling)()) noexcept;

// Runs the program's work, run(), and gives back its exit status; where memory runs out, tells so
// and gives back out_of_memory_status.
template <typename Run>
int run_telling_out_of_memory(const char* program, Run&& run, void (*before_telling)() = nullptr)
{
    try {
        return run();
    } catch (const std::bad_alloc&) {
        tell_out_of_memory(program, before_telling);
        return out_of_memory_status;
    }
}
