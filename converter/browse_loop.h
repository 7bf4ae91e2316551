// The browse loop: the clips of a library one after another, with the save hotkeys.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::int16_t browse_done = 0;           // ESC
inline constexpr std::int16_t browse_no_name_file = -1;  // name in missing_name_file
inline constexpr std::int16_t browse_no_data_file = -2;
inline constexpr std::int16_t browse_no_clip = -3;       // the library holds no clip it can show
inline constexpr std::int16_t browse_no_image_buffer = -4;  // the image buffer could not be had

// Needs the display in mode 5. Returns one of the results above. After browse_no_name_file,
// browse_no_data_file and browse_no_image_buffer, errno holds the failure that caused the result.
std::int16_t browse_library(const char* argument);

// After browse_no_clip: why the library showed no clip, for the user.
const char* no_clip_reason();

// The output base name: at most 8 characters, and the terminating NUL.
inline constexpr std::size_t output_base_name_size = 9;

// Forms the output base name from a clip name: the first 8 characters, cut at the first dot, blank
// or asterisk after any that lead the name; a backslash, slash or colon becomes "_" so that the
// name always stays a plain file in the current folder.
void form_output_base_name(const char* clip_name, char (&base)[output_base_name_size]);
