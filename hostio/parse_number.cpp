// Numbers from the command line.
#include "parse_number.h"

std::optional<long> parse_number(std::string_view text, long low, long high, std::size_t most_digits)
{
    if (text.empty() || text.size() > most_digits) {
        return std::nullopt;
    }
    long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        if (value <= high) {  // past high it is too large already, and grows no further
            value = value * 10 + (c - '0');
        }
    }
    if (value < low || value > high) {
        return std::nullopt;
    }
    return value;
}
