// The writers of the clip on show: BASIC and C picture files, PCX files and text screen files.
#pragma once

#include <cstdint>

// Each writes the file from the image buffer and returns 0, or -1 when the file could not be
// written (the user has been told which file and why). A failed save leaves no partial file and
// keeps what a file of that name held before.

// form 'C' writes the C form; any other value the BASIC form.
std::int16_t write_pic_file(const char* name, std::int16_t rows, std::int16_t row_bytes, char form);
std::int16_t write_pcx_file(const char* name, std::int16_t rows, std::int16_t row_bytes);
std::int16_t write_bsv_file(const char* name);
