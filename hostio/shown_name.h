// Names from outside, shown on a terminal: the one rule, and the one "NAME: reason" line.
#pragma once

#include <string>
#include <string_view>

#include "outcome.h"

// A name or path that came from outside (a clip name, a file name), made safe to write to a
// terminal: control bytes (0-31 and 127) become \xNN, and so do the C1 controls: where the output
// is UTF-8 (as LC_ALL, LC_CTYPE or LANG say) the characters U+0080 to U+009F and the bytes 128-159
// that are no part of a UTF-8 character, elsewhere every byte 128-159. Every other byte, and every
// other UTF-8 character, stays as it is.
std::string shown_name(std::string_view text);
std::string shown_name(std::string_view text, bool utf8_output);

// The strict variant, whatever the locale: every byte outside printable ASCII (32-126) becomes
// \xNN, as artexport's list of clips shows names, so that its columns line up on any terminal.
std::string shown_name_ascii(std::string_view text);

// The line that tells a failure about a file: text (a file name or path, shown as shown_name shows
// it), ": " and the message for error_code (error_text in dos_files.h), without a newline.
std::string failure_line(const char* text, int error_code);

// A failure's reason in words: the message of its errno (error_text), then its detail after ": "
// when it has both; its detail alone when it has no errno (a refusal's words, a clip error's message).
std::string failure_reason(const Failure& failure);

// The line that tells a failure: its file (shown as shown_name shows it), ": " and its reason,
// without a newline. A failure of no file is its reason alone.
std::string failure_line(const Failure& failure);
