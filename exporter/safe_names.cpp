// File names for exported clips: safe characters only, a number added where two clips would meet.
#include "safe_names.h"

#include <algorithm>
#include <cstdio>

namespace {

// The letters of code page 437 above 127, each with the character it is (for a name in UTF-8) and
// its plain ASCII form: a Latin letter without its accent ("AE" for the ligature, "ss" for the
// sharp s), a Greek letter as it is written in Latin letters. Its other bytes above 127 are box
// drawing and symbols. A table of its own, not the C library's transliteration, which gives other
// letters in every locale and none in the browser's C library.
struct CodePageLetter {
    unsigned char byte;
    char32_t character;
    const char* ascii;
};

constexpr CodePageLetter code_page_letters[] = {
    {0x80, U'Ç', "C"},  {0x81, U'ü', "u"},  {0x82, U'é', "e"},  {0x83, U'â', "a"},  {0x84, U'ä', "a"},
    {0x85, U'à', "a"},  {0x86, U'å', "a"},  {0x87, U'ç', "c"},  {0x88, U'ê', "e"},  {0x89, U'ë', "e"},
    {0x8A, U'è', "e"},  {0x8B, U'ï', "i"},  {0x8C, U'î', "i"},  {0x8D, U'ì', "i"},  {0x8E, U'Ä', "A"},
    {0x8F, U'Å', "A"},  {0x90, U'É', "E"},  {0x91, U'æ', "ae"}, {0x92, U'Æ', "AE"}, {0x93, U'ô', "o"},
    {0x94, U'ö', "o"},  {0x95, U'ò', "o"},  {0x96, U'û', "u"},  {0x97, U'ù', "u"},  {0x98, U'ÿ', "y"},
    {0x99, U'Ö', "O"},  {0x9A, U'Ü', "U"},  {0x9F, U'ƒ', "f"},  {0xA0, U'á', "a"},  {0xA1, U'í', "i"},
    {0xA2, U'ó', "o"},  {0xA3, U'ú', "u"},  {0xA4, U'ñ', "n"},  {0xA5, U'Ñ', "N"},  {0xE0, U'α', "a"},
    {0xE1, U'ß', "ss"}, {0xE2, U'Γ', "G"},  {0xE3, U'π', "p"},  {0xE4, U'Σ', "S"},  {0xE5, U'σ', "s"},
    {0xE6, U'µ', "m"},  {0xE7, U'τ', "t"},  {0xE8, U'Φ', "F"},  {0xE9, U'Θ', "Th"}, {0xEA, U'Ω', "O"},
    {0xEB, U'δ', "d"},  {0xED, U'φ', "f"},  {0xEE, U'ε', "e"},
};

// The ASCII form of a code page letter above 127, or nullptr for a byte that is none.
const char* ascii_letter(unsigned char c)
{
    for (const CodePageLetter& letter : code_page_letters) {
        if (letter.byte == c) {
            return letter.ascii;
        }
    }
    return nullptr;
}

bool is_letter_or_digit(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || ascii_letter(c) != nullptr;
}

// A byte of the name as it stands in the file name.
std::string safe_character(unsigned char c)
{
    if (const char* letter = ascii_letter(c)) {
        return letter;
    }
    if (is_letter_or_digit(c) || c == '-' || c == '_' || c == '+' || c == '.') {
        return std::string(1, static_cast<char>(c));
    }
    if (c == '/' || c == '\\' || c == ':') {
        return "-";
    }
    return "_";
}

// A name in UTF-8 in code page 437: the characters the code page has as its bytes, every other one
// (and a byte that begins no character, or one cut short) as "?", which no name keeps.
std::string code_page_of_utf8(const std::string& text)
{
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++at;
            continue;
        }
        // The bytes of the character its first byte tells; 1 for a byte that begins none.
        const std::size_t length = lead >= 0xF5 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
        char32_t character = lead & (0x7F >> length);
        std::size_t read = 1;
        while (length > 1 && read < length && at + read < text.size() &&
               (static_cast<unsigned char>(text[at + read]) & 0xC0) == 0x80) {
            character = (character << 6) | (static_cast<unsigned char>(text[at + read]) & 0x3F);
            ++read;
        }
        char byte = '?';
        if (length > 1 && read == length) {
            for (const CodePageLetter& letter : code_page_letters) {
                if (letter.character == character) {
                    byte = static_cast<char>(letter.byte);
                }
            }
        }
        out += byte;
        at += read;
    }
    return out;
}

std::string folded(const std::string& text)
{
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// The names that Windows keeps for its devices, whatever follows them after a ".": a file named
// "CON" or "nul.txt" cannot be made there.
bool is_device_name(const std::string& base)
{
    static const char* const devices[] = {"con", "prn", "aux", "nul"};
    const std::string name = folded(base);
    for (const char* device : devices) {
        if (name == device) {
            return true;
        }
    }
    return name.size() == 4 && (name.compare(0, 3, "com") == 0 || name.compare(0, 3, "lpt") == 0) &&
           name[3] >= '0' && name[3] <= '9';
}

}  // namespace

std::string make_safe_name(const std::string& clip_name, int clip_number)
{
    bool has_letter_or_digit = false;
    std::string out;
    for (char c : clip_name) {
        const auto byte = static_cast<unsigned char>(c);
        has_letter_or_digit = has_letter_or_digit || is_letter_or_digit(byte);
        out += safe_character(byte);
    }
    if (!has_letter_or_digit) {
        char numbered[32];
        std::snprintf(numbered, sizeof numbered, "clip-%03d", clip_number);
        return numbered;
    }
    if (out[0] == '.' || out[0] == '-') {
        out[0] = '_';
    }
    // Windows drops the dots that end a file name, and will not make a file of a device's name.
    for (std::size_t end = out.size(); end > 0 && out[end - 1] == '.'; --end) {
        out[end - 1] = '_';
    }
    const std::size_t base_end = std::min(out.find('.'), out.size());
    if (is_device_name(out.substr(0, base_end))) {
        out.insert(base_end, "_");
    }
    return out;
}

std::string make_numbered_name(const std::string& clip_name, int clip_number, int digits)
{
    char number[32];
    std::snprintf(number, sizeof number, "%0*d-", digits, clip_number);
    bool has_letter_or_digit = false;
    for (char c : clip_name) {
        has_letter_or_digit = has_letter_or_digit || is_letter_or_digit(static_cast<unsigned char>(c));
    }
    // Tested here because make_safe_name would put the number in twice: "007-clip-007".
    return number + (has_letter_or_digit ? make_safe_name(clip_name, clip_number) : std::string("clip"));
}

std::string make_safe_folder_name(const std::string& base_name, int library_number)
{
    const std::string name = code_page_of_utf8(base_name);
    if (std::none_of(name.begin(), name.end(), [](char c) { return is_letter_or_digit(static_cast<unsigned char>(c)); })) {
        char numbered[32];
        std::snprintf(numbered, sizeof numbered, "library-%03d", library_number);
        return numbered;
    }
    return make_safe_name(name, library_number);
}

int number_digits(long clips)
{
    int digits = 1;
    // 1000 is divided three times, giving 4 digits; zero or less skips the loop and gets the
    // minimum.
    for (long left = clips; left >= 10; left /= 10) {
        ++digits;
    }
    return digits < 3 ? 3 : digits;
}

void NameRegistry::reserve(const std::string& file_name)
{
    taken_.insert(folded(file_name));
}

bool NameRegistry::taken(const std::string& file_name) const
{
    return taken_.count(folded(file_name)) != 0;
}

std::string NameRegistry::claim(const std::string& safe_name, const std::vector<std::string>& extensions)
{
    // Numbers below the one remembered for this name were all taken when last looked at, and taken
    // names are never given back, so the search starts there: many clips of one name stay quick.
    int& next = next_number_[folded(safe_name)];
    // A new name starts at 0, so the plain stem is tried first.
    std::string stem = next < 2 ? safe_name : safe_name + "-" + std::to_string(next);
    for (int n = next < 2 ? 2 : next + 1;; ++n) {
        bool free = true;
        for (const std::string& extension : extensions) {
            free = free && !taken(stem + extension);
        }
        if (free) {
            // n runs one ahead of the stem: "CAT-2" is tested with n at 3, so 2 is remembered.
            next = n - 1;
            break;
        }
        stem = safe_name + "-" + std::to_string(n);
    }
    // With no extensions nothing is marked, and the same stem can come back.
    for (const std::string& extension : extensions) {
        reserve(stem + extension);
    }
    return stem;
}
