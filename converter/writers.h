// The writers of the clip on show: BASIC and C picture files, PCX files and text screen files.
#pragma once

#include <cstdint>

#include "byte_sink.h"
#include "clip_error.h"

// Each encodes the clip in the image buffer (clip_image.h) and saves the file, returning 0, or -1
// when the file could not be written (the user has been told which file and why). A failed save
// leaves no partial file and keeps what a file of that name held before.

// form 'C' writes the C form; any other value the BASIC form.
std::int16_t write_pic_file(const char* name, std::int16_t rows, std::int16_t row_bytes, char form);
std::int16_t write_pcx_file(const char* name, std::int16_t rows, std::int16_t row_bytes);
std::int16_t write_bsv_file(const char* name);

// ARTSPLIT's edge of the encoders: the file that an encoder put together in file is saved as name
// (0, or -1); an encoder's error is told as "NAME: Invalid argument", as a size no clip can have
// always was, and gives -1 with no file touched.
std::int16_t save_encoded(const char* name, ClipError error, const ByteSink& file);
