// Numbers from the command line, as every program of the project reads them.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>

// The whole number that text writes in decimal digits alone (no sign, no space, no other base),
// with at most most_digits digits (leading zeros count), from low to high (below the largest long
// by a tenth at least). Empty for any other text.
std::optional<long> parse_number(std::string_view text, long low, long high,
                                 std::size_t most_digits = std::numeric_limits<std::size_t>::max());
