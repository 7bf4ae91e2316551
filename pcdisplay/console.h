// The DOS console: line and formatted output, error reports, line input and the command interpreter.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "shown_name.h"  // the console shows names from outside as shown_name shows them

// Writes text and a newline to standard output.
void put_line(const char* text);

// Writes formatted text to standard output, as printf does.
void put_formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes the bell character to standard output and flushes it, so that it sounds at once.
void sound_bell();

// The error report: failure_line's "NAME: reason" (shown_name.h) and a newline, on standard error.
void report_error(const char* text, int error_code);
// The same, for the message of the last failure (errno).
void report_error(const char* text);

// Who else hears of the console's error reports and bells, once they have gone out on their streams
// as usual: the display, which tells them beside the picture. nullptr: nobody.
struct ConsoleListeners {
    void (*error_line)(std::string_view line) = nullptr;   // the report's line, without its newline
    void (*bell)() = nullptr;
};
void set_console_listeners(const ConsoleListeners& listeners);

enum class LineInput {
    ok,            // a line was read; its newline (and a carriage return before it) removed
    end_of_input,  // standard input ended before any character
    too_long,      // the line does not fit; what was read of it beyond the buffer was dropped
};

// A typed line is read up to its newline, but no further than this many bytes (or than the buffer,
// when that is larger): the rest of a longer line, as of an input that never ends a line, is left
// unread for the next read.
inline constexpr std::size_t max_line_read = 4096;

// Reads one line of standard input into buffer (size bytes, the terminating NUL included).
LineInput read_line(char* buffer, std::size_t size);

// Hands a command line to the command interpreter and waits until it ends. The interpreter is the
// program's own: it knows DIR (a pattern, and /W for the wide form) and refuses other commands with
// a message. The names it lists are shown as shown_name shows them. Returns 0, or -1 when the command
// was refused.
int run_command(const char* command);
