// The keys script of the headless display: what PCDISPLAY_KEYS holds, turned into keystrokes.
#pragma once

#include "keys.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a keys script takes, for the message about a token it does not know.
extern const char* const key_script_takes;

// Why a script was refused: the token, and whether it was a code out of range or a name unknown.
struct KeyScriptError {
    std::string token;
    bool out_of_range = false;
};

// The codes that read_key gives for a script, in order. Tokens are separated by blanks. A single
// printable character is its own code; ESC, ENTER, SPACE, TAB, BACKSPACE, UP, DOWN, LEFT, RIGHT,
// PGUP, PGDN, HOME, END, INS, DEL and F1 to F10 give their PC codes (an extended key gives 0 and then
// its scan code); #N gives the raw code N, decimal or as #0x.. in hex, 0 to 255. A raw 0 starts an
// extended key, so "#0 #80" reads the same as "DOWN". Returns the error for the first token it
// refuses.
std::optional<std::vector<std::uint8_t>> parse_key_script(const std::string& script, KeyScriptError* error);

// The keystrokes that a series of codes stands for: a 0 takes the code after it as its scan code (a
// 0 at the very end takes ESC, the key that follows the end of a script).
std::vector<KeyStroke> keystrokes_from_codes(const std::vector<std::uint8_t>& codes);

// The one line that refuses a script, without its newline:
// PCDISPLAY_KEYS: unknown key "FOO" (takes ...).
std::string describe_key_script_error(const KeyScriptError& error);
