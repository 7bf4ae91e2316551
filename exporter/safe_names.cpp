// File names for exported clips: safe characters only, a number added where two clips would meet.
#include "safe_names.h"

#include <algorithm>
#include <cstdio>

namespace {

bool is_letter_or_digit(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

char safe_character(unsigned char c)
{
    if (is_letter_or_digit(c) || c == '-' || c == '_' || c == '+' || c == '.') {
        return static_cast<char>(c);
    }
    if (c == '/' || c == '\\' || c == ':') {
        return '-';
    }
    return '_';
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
    return number + (has_letter_or_digit ? make_safe_name(clip_name, clip_number) : std::string("clip"));
}

int number_digits(long clips)
{
    int digits = 1;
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
    std::string stem = next < 2 ? safe_name : safe_name + "-" + std::to_string(next);
    for (int n = next < 2 ? 2 : next + 1;; ++n) {
        bool free = true;
        for (const std::string& extension : extensions) {
            free = free && !taken(stem + extension);
        }
        if (free) {
            next = n - 1;
            break;
        }
        stem = safe_name + "-" + std::to_string(n);
    }
    for (const std::string& extension : extensions) {
        reserve(stem + extension);
    }
    return stem;
}
