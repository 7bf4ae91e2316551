// The browse loop: the clips of a library one after another, with the save hotkeys.
#pragma once

#include <cstdint>

inline constexpr std::int16_t browse_done = 0;           // ESC
inline constexpr std::int16_t browse_no_name_file = -1;  // name in missing_name_file
inline constexpr std::int16_t browse_no_data_file = -2;
inline constexpr std::int16_t browse_no_clip = -3;       // the library holds no clip it can show

// Needs the display in mode 5. Returns one of the results above.
std::int16_t browse_library(const char* argument);
