// The DOS console: line and formatted output, error reports, line input and the command interpreter.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A name or path that came from outside (a clip name, a file name), made safe to write to a
// terminal: control bytes (0-31 and 127), the C1 controls 128-159, and the UTF-8 form of the C1
// controls (0xC2 0x80 to 0xC2 0x9F) become \xNN; every other byte stays as it is.
std::string shown_name(std::string_view text);

// Writes text and a newline to standard output.
void put_line(const char* text);

// Writes formatted text to standard output, as printf does.
void put_formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes the bell character to standard output and flushes it, so that it sounds at once.
void sound_bell();

// The error report: text, ": ", the system's message for error_code and a newline, on standard error.
void report_error(const char* text, int error_code);
// The same, for the message of the last failure (errno).
void report_error(const char* text);

enum class LineInput {
    ok,            // a line was read; its newline (and a carriage return before it) removed
    end_of_input,  // standard input ended before any character
    too_long,      // the line does not fit; the rest of it was read and dropped
};

// Reads one line of standard input into buffer (size bytes, the terminating NUL included).
LineInput read_line(char* buffer, std::size_t size);

// Hands a command line to the command interpreter and waits until it ends. The interpreter is the
// program's own: it knows DIR (a pattern, and /W for the wide form) and refuses other commands with
// a message. Returns 0, or -1 when the command was refused.
int run_command(const char* command);
