// Writing a clip library into byte sinks.
#include "library_encoder.h"

#include <algorithm>

namespace {

// Writes a library as two byte streams, clip data in one sink and 16-byte name records in the
// other, in the same clip order because ClipReader pairs them by position. Every clip is checked
// before the first byte is put, so a refused library leaves both sinks untouched. The record
// layout follows the kind: POG has one head for the file, while SHP has a head and an end byte for
// each clip and zero padding at the end.
constexpr std::size_t disk_record_size = 128;

ClipError check(LibraryKind kind, const LibraryClip& clip)
{
    if (clip.name.size() > name_record_size) {
        return ClipError::name_too_long;
    }
    if (kind == LibraryKind::SHP) {
        // The head holds rows and width in one byte each, which ClipReader reads as signed, so
        // both have an upper limit. A negative head_width is allowed and means that the clip's own
        // width is written.
        if (clip.width < 8 || clip.width % 8 != 0 || clip.width / 8 > static_cast<int>(data_row_buffer_size) ||
            clip.rows < 1 || clip.rows > most_shp_rows || clip.head_width > most_shp_rows) {
            return ClipError::record_too_large;
        }
    } else if (clip.width != 8 * standard_clip_geometry.data_row_bytes || clip.rows != standard_clip_geometry.rows) {
        return ClipError::clip_not_standard;
    }
    // A reader takes exactly width / 8 x rows bytes, 11 x 52 = 572 for a standard clip; any other
    // size would shift all that follows.
    if (clip.bits.size() != static_cast<std::size_t>(clip.width / 8) * static_cast<std::size_t>(clip.rows)) {
        return ClipError::size_of_no_clip;
    }
    return ClipError::none;
}

// The name a reader takes from a record: up to its first NUL, trailing blanks gone.
std::string name_in_record(const std::string& record)
{
    std::size_t end = record.size();
    // Stops at one character, as ClipReader::read_name does, so a record of 16 blanks gives a name
    // of one blank.
    while (end > 1 && (record[end - 1] == ' ' || record[end - 1] == '\0')) {
        --end;
    }
    return record.substr(0, std::min(end, record.find('\0')));
}

void put_name(ByteSink& names, const LibraryClip& clip)
{
    // The old record is kept, with its padding, only while it still reads as the clip's name; a
    // renamed clip gets a new one.
    if (clip.name_record.size() == name_record_size && name_in_record(clip.name_record) == clip.name) {
        names.put_bytes(reinterpret_cast<const std::uint8_t*>(clip.name_record.data()), name_record_size);
        return;
    }
    for (std::size_t i = 0; i < name_record_size; ++i) {
        names.put_u8(static_cast<std::uint8_t>(i < clip.name.size() ? clip.name[i] : clip.name_pad));
    }
}

}  // namespace

ClipError encode_library(LibraryKind kind, const std::vector<LibraryClip>& clips, ByteSink& data, ByteSink& names)
{
    if (kind == LibraryKind::POG && clips.size() > most_pog_clips) {
        return ClipError::too_many_clips;
    }
    for (const LibraryClip& clip : clips) {
        if (const ClipError error = check(kind, clip); error != ClipError::none) {
            return error;
        }
    }
    std::size_t data_bytes = 0;
    if (kind == LibraryKind::POG) {
        data.put_u8('P');  // our own mark
        data.put_u8('G');
        data.put_u16le(static_cast<std::uint16_t>(8 * standard_clip_geometry.data_row_bytes));
        data.put_u16le(static_cast<std::uint16_t>(standard_clip_geometry.rows));
        data.put_u16le(0);
        data.put_u16le(static_cast<std::uint16_t>(clips.size()));  // where other readers look
    }
    for (const LibraryClip& clip : clips) {
        if (kind == LibraryKind::SHP) {
            data.put_u8(static_cast<std::uint8_t>(clip.width / 8));  // data row bytes
            data.put_u8(static_cast<std::uint8_t>(clip.rows));
            data.put_u8(static_cast<std::uint8_t>(clip.head_width >= 0 ? clip.head_width : clip.width));
            data.put_u8(clip.head_end);
            // Counts the four head bytes and the end byte put after the rows.
            data_bytes += shp_head_size + 1;
        }
        data.put_bytes(clip.bits.data(), clip.bits.size());
        data_bytes += clip.bits.size();
        if (kind == LibraryKind::SHP) {
            data.put_u8(clip.record_end);
        }
        put_name(names, clip);
    }
    if (kind == LibraryKind::SHP) {
        // One 88 x 52 clip takes 5 + 572 = 577 bytes, so 63 zeros bring the file to 640.
        // ClipReader takes such zeros as the end of the library.
        for (; data_bytes % disk_record_size != 0; ++data_bytes) {
            data.put_u8(0);  // padding
        }
    }
    // A sink that ran full does not change this result; it shows in the sink's failed().
    return ClipError::none;
}
