// Why the clip library could not read a clip or encode a file: one enumeration, one message each.
#pragma once

#include <string>

#include "outcome.h"

enum class ClipError {
    none,
    // Finding a library (library_finder.h).
    no_data_file,  // no data file of the library opened
    no_name_file,  // the data file opened but its name file did not
    // Reading a library.
    name_record_cut_short,  // the name file ends part way into a record
    name_file_unreadable,   // a read error on the name file
    record_cut_short,       // the data file ends part way into a clip
    head_cut_short,         // the data file ends part way into an SHP record head
    data_file_unreadable,   // a read error on the data file
    head_row_bytes,         // an SHP head whose data row bytes lie outside 1 to 12
    head_rows,              // an SHP head of negative rows
    head_width,             // an SHP head of negative width
    row_too_wide,           // a geometry whose rows do not fit the data row buffer
    // Encoding a file.
    size_of_no_clip,  // rows and row bytes that no clip can have (or no image at all)
    no_pixels,        // a PNG picture of no pixels: it needs one at least each way
    too_large,        // a PNG picture of more than png_most_pixels_a_side a side
    out_of_memory,    // the bytes of the file (or libpng) could not have the memory they needed
    png_refused,      // libpng refused for another reason
    // Writing a library.
    clip_not_standard,  // a DAT or POG clip that is not 88 x 52
    record_too_large,   // an SHP clip beyond 96 pixels (12 bytes) across or 127 rows, or of none
    name_too_long,      // a name of more than the 16 characters of its record
    too_many_clips,     // a POG library of more clips than its head counts
};

// The error in words, for the user: "the data file ends inside a clip".
const char* clip_error_message(ClipError error);

// A failure of the clip library about file (as the caller named it), with its message as the detail.
Failure clip_failure(std::string file, ClipError error);
