// The head and tail of BASIC's BSAVE memory image, which the BASIC picture and text screen files share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_sink.h"
#include "pc_layout.h"

inline constexpr std::uint8_t bsave_marker = 0xFD;
inline constexpr std::uint16_t bsave_offset = 0x0000;
inline constexpr std::uint8_t end_of_file_byte = 0x1A;
inline constexpr std::size_t bsave_header_size = 7;

// The 7-byte BSAVE header of a memory block of length bytes at the start of the screen memory.
void put_bsave_header(ByteSink& out, std::uint16_t length);
