// The keys script of the headless display: what PCDISPLAY_KEYS holds, turned into keystrokes.
#include "key_script.h"

#include <array>
#include <cctype>

// Turns a keys script into keystrokes in two steps: parse_key_script cuts it at blanks and turns
// each token into one or two byte codes, and keystrokes_from_codes joins those bytes into
// keystrokes. A 0 byte links the steps: it says that the next byte is a scan code. The first token
// that cannot be read ends the parse, and describe_key_script_error builds a line from that
// report, closing with the text below. Nothing is kept between calls.
const char* const key_script_takes =
    "takes a printable character, ESC, ENTER, SPACE, TAB, BACKSPACE, UP, DOWN, LEFT, RIGHT, PGUP, PGDN, "
    "HOME, END, INS, DEL, F1 to F10, or #N for a code N from 0 to 255, decimal or #0x.. hex";

namespace {

struct NamedKey {
    const char* name;
    KeyStroke key;
};

// Names are matched exactly, so "esc" in small letters is refused. The scan codes of F1 to F10 run
// on without a gap: F5 is 0x3B + 4 = 0x3F.
constexpr std::array named_keys{
    NamedKey{"ESC", KeyStroke::character(key_esc)},
    NamedKey{"ENTER", KeyStroke::character(key_enter)},
    NamedKey{"SPACE", KeyStroke::character(key_space)},
    NamedKey{"TAB", KeyStroke::character(key_tab)},
    NamedKey{"BACKSPACE", KeyStroke::character(key_backspace)},
    NamedKey{"UP", KeyStroke::extended(scan_up)},
    NamedKey{"DOWN", KeyStroke::extended(scan_down)},
    NamedKey{"LEFT", KeyStroke::extended(scan_left)},
    NamedKey{"RIGHT", KeyStroke::extended(scan_right)},
    NamedKey{"PGUP", KeyStroke::extended(scan_pgup)},
    NamedKey{"PGDN", KeyStroke::extended(scan_pgdn)},
    NamedKey{"HOME", KeyStroke::extended(scan_home)},
    NamedKey{"END", KeyStroke::extended(scan_end)},
    NamedKey{"INS", KeyStroke::extended(scan_ins)},
    NamedKey{"DEL", KeyStroke::extended(scan_del)},
    NamedKey{"F1", KeyStroke::extended(scan_f1 + 0)},
    NamedKey{"F2", KeyStroke::extended(scan_f1 + 1)},
    NamedKey{"F3", KeyStroke::extended(scan_f1 + 2)},
    NamedKey{"F4", KeyStroke::extended(scan_f1 + 3)},
    NamedKey{"F5", KeyStroke::extended(scan_f1 + 4)},
    NamedKey{"F6", KeyStroke::extended(scan_f1 + 5)},
    NamedKey{"F7", KeyStroke::extended(scan_f1 + 6)},
    NamedKey{"F8", KeyStroke::extended(scan_f1 + 7)},
    NamedKey{"F9", KeyStroke::extended(scan_f1 + 8)},
    NamedKey{"F10", KeyStroke::extended(scan_f10)},
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int digit_value(char c, int base)
{
    int value = -1;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    // A letter tried in base 10 fails here: 'a' gives 10, which is not below 10, so the answer is
    // -1. The -1 of a character that is no digit passes through unchanged.
    return value < base ? value : -1;
}

// The code of a "#N" token: -1 when N is not a number, -2 when it is above 255.
int raw_code(const std::string& token)
{
    std::size_t at = 1;
    int base = 10;
    // Hex needs at least one character after "0x": "#0x1B" is read from position 3 and gives 27,
    // while a bare "#0x" is read as decimal and refused at the x.
    if (token.size() > 3 && token[1] == '0' && (token[2] == 'x' || token[2] == 'X')) {
        at = 3;
        base = 16;
    }
    if (at >= token.size()) {
        return -1;
    }
    int value = 0;
    for (; at < token.size(); ++at) {
        int digit = digit_value(token[at], base);
        if (digit < 0) {
            return -1;
        }
        value = value * base + digit;
        // The clamp also keeps a long run of digits from overflowing: from 256 the next step
        // reaches at most 256 * 16 + 15 = 4111 before it is set back.
        if (value > 255) {
            value = 256;  // keep reading: a later non-digit still makes it no number at all
        }
    }
    return value > 255 ? -2 : value;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> parse_key_script(const std::string& script, KeyScriptError* error)
{
    std::vector<std::uint8_t> codes;
    std::size_t at = 0;
    while (at < script.size()) {
        if (is_blank(script[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < script.size() && !is_blank(script[end])) {
            ++end;
        }
        // The scan began on a character that is not blank, so the token has at least one character
        // and token[0] exists.
        std::string token = script.substr(at, end - at);
        at = end;

        unsigned char first = static_cast<unsigned char>(token[0]);
        // This test comes first, so a lone "5" is the character 5 (code 53) and a lone "#" is the
        // character #, not the start of a raw code.
        if (token.size() == 1 && first > 32 && first < 127) {
            codes.push_back(first);
            continue;
        }
        if (token.size() > 1 && token[0] == '#') {
            int code = raw_code(token);
            if (code >= 0) {
                codes.push_back(static_cast<std::uint8_t>(code));
                continue;
            }
            if (error != nullptr) {
                *error = {token, code == -2};
            }
            return std::nullopt;
        }
        bool known = false;
        for (const NamedKey& named : named_keys) {
            if (token == named.name) {
                codes.push_back(named.key.code);
                // An extended key takes two bytes: UP adds 0 and then 0x48.
                if (named.key.is_extended()) {
                    codes.push_back(named.key.scan);
                }
                known = true;
                break;
            }
        }
        if (!known) {
            if (error != nullptr) {
                *error = {token, false};
            }
            return std::nullopt;
        }
    }
    // An empty or blank script succeeds with no codes; only a refused token gives nullopt.
    return codes;
}

std::vector<KeyStroke> keystrokes_from_codes(const std::vector<std::uint8_t>& codes)
{
    std::vector<KeyStroke> keys;
    // The index also moves inside the loop, past a scan code: 0, 0x50, 13 gives DOWN and then
    // ENTER, two keystrokes from three codes.
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] == key_extended) {
            // A 0 that ends the script meets the end of the keys, where every key is ESC.
            std::uint8_t scan = i + 1 < codes.size() ? codes[++i] : static_cast<std::uint8_t>(key_esc);
            keys.push_back(KeyStroke::extended(scan));
        } else {
            keys.push_back(KeyStroke::character(codes[i]));
        }
    }
    return keys;
}

std::string describe_key_script_error(const KeyScriptError& error)
{
    // The wording follows the flag: "#300" is reported as a code out of range, "#3x" as an unknown
    // key.
    std::string line = "PCDISPLAY_KEYS: ";
    line += error.out_of_range ? "code out of range \"" : "unknown key \"";
    line += error.token;
    line += "\" (";
    line += key_script_takes;
    line += ")";
    return line;
}
