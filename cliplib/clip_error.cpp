// Why the clip library could not read a clip or encode a file, in words.
#include "clip_error.h"

#include <utility>

// Each message is a string literal, so the pointer stays good for the whole run and nobody frees
// it. The words start in lower case and end without a full stop because ClipReader::report appends
// its own detail straight after them.
const char* clip_error_message(ClipError error)
{
    // With no default label, a compiler that checks switches over enumerations can point out an
    // enumerator that has no message.
    switch (error) {
    case ClipError::none:
        return "no error";
    case ClipError::no_data_file:
        return "no data file of the library opens";
    case ClipError::no_name_file:
        return "the library's name file does not open";
    case ClipError::name_record_cut_short:
        return "the name file ends inside a name record";
    case ClipError::name_file_unreadable:
        return "the name file cannot be read";
    case ClipError::record_cut_short:
        return "the data file ends inside a clip";
    case ClipError::head_cut_short:
        return "the data file ends inside a clip record head";
    case ClipError::data_file_unreadable:
        return "the data file cannot be read";
    // The three head errors share these words, and the reader's detail names the field: a rows
    // byte of 0xFD reads as -3 and gives "a clip record head that cannot be a clip: rows -3".
    case ClipError::head_row_bytes:
    case ClipError::head_rows:
    case ClipError::head_width:
        return "a clip record head that cannot be a clip";
    case ClipError::row_too_wide:
        return "a clip row that does not fit the data row buffer";
    case ClipError::size_of_no_clip:
        return "sizes that no clip can have";
    case ClipError::no_pixels:
        return "the clip has no pixels; a PNG file needs at least one";
    case ClipError::too_large:
        return "the picture is too large for a PNG file";
    case ClipError::out_of_memory:
        return "out of memory";
    case ClipError::png_refused:
        return "the PNG file could not be made";
    case ClipError::clip_not_standard:
        return "a clip of a DAT or POG library is 88 x 52 pixels";
    case ClipError::record_too_large:
        return "a clip of an SHP library is 8 to 96 pixels across, in whole bytes, and 1 to 127 rows";
    case ClipError::name_too_long:
        return "a clip's name holds 16 characters at most";
    case ClipError::too_many_clips:
        return "a POG library holds 65,535 clips at most";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    return "unknown error";
}

Failure clip_failure(std::string file, ClipError error)
{
    Failure failure = detail_failure(std::move(file), clip_error_message(error));
    // The code is kept beside the words because the words alone cannot tell the three head errors
    // apart.
    failure.clip = error;
    return failure;
}
