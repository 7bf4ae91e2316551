// Making a clip of a picture: its size as the library's kind takes it, its pixels one bit each.
#pragma once

#include <string>

#include "clip.h"
#include "image_reader.h"
#include "library_encoder.h"

enum class SizeRule { exact, fit, crop };

struct ClipMaking {
    int threshold = 128;  // a grey below it is dark
    bool dither = false;  // Floyd-Steinberg instead of the threshold alone
    bool invert = false;  // light is ink instead of dark
    SizeRule size = SizeRule::exact;
};

// The picture as a clip of a library of the given kind, named name. DAT and POG clips are 88 x 52:
// a picture of another size is refused unless fitted or cropped. SHP clips keep the picture's own
// size, filled out with background to whole bytes across, within 96 x 127. False, with the reason in
// why, when the picture cannot be a clip.
bool make_clip(const GreyPicture& picture, LibraryKind kind, const ClipMaking& how, const std::string& name,
               LibraryClip& clip, std::string& why);

// The longest name taken to be cut: as long as a file name may be. A longer one is refused.
inline constexpr std::size_t most_given_name = 255;

// A clip's name as the user gave it, made fit for a name record: a name of more than 15 characters is
// cut (cut says so), trailing blanks go. False, with why, for an empty name, one longer than
// most_given_name, or one holding a byte that the screen would not show as a character (a NUL or
// another control character).
bool make_clip_name(const std::string& given, std::string& name, bool& cut, std::string& why);
