// Writing a clip library into byte sinks.
#include "library_encoder.h"

#include <algorithm>

#include "library_kinds.h"

namespace {

// Puts each clip's picture into data and its name record into names in the same order, so the two
// files match by position. encode_library tests the clip count and, through check, each clip
// before the first put, so a refusal leaves both sinks untouched. The kind's table row then
// decides which parts are written: file head, record heads and tails, padding.
ClipError check(LibraryKind kind, const LibraryClip& clip)
{
    if (clip.name.size() > name_record_size) {
        return ClipError::name_too_long;
    }
    if (!kind_row(kind).standard_clips) {
        if (clip.width < 8 || clip.width % 8 != 0 || clip.width / 8 > static_cast<int>(data_row_buffer_size) ||
            clip.rows < 1 || clip.rows > most_shp_rows || clip.head_width > most_shp_rows) {
            return ClipError::record_too_large;
        }
    } else if (clip.width != 8 * standard_clip_geometry.data_row_bytes || clip.rows != standard_clip_geometry.rows) {
        return ClipError::clip_not_standard;
    }
    if (clip.bits.size() != static_cast<std::size_t>(clip.width / 8) * static_cast<std::size_t>(clip.rows)) {
        return ClipError::size_of_no_clip;
    }
    return ClipError::none;
}

// The name a reader takes from a record: up to its first NUL, trailing blanks gone.
std::string name_in_record(const std::string& record)
{
    std::size_t end = record.size();
    // Stops at one character, so a record of blanks alone gives a name of one blank.
    while (end > 1 && (record[end - 1] == ' ' || record[end - 1] == '\0')) {
        --end;
    }
    return record.substr(0, std::min(end, record.find('\0')));
}

void put_name(ByteSink& names, const LibraryClip& clip)
{
    // A clip without a kept record, or renamed since, falls through to the loop; a name of 16
    // characters then leaves no room for a pad.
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
    const LibraryKindRow& row = kind_row(kind);
    if (row.count_offset >= 0 && clips.size() > most_pog_clips) {
        return ClipError::too_many_clips;
    }
    for (const LibraryClip& clip : clips) {
        if (const ClipError error = check(kind, clip); error != ClipError::none) {
            return error;
        }
    }
    // Counts record bytes only; SHP, the one padded kind, has no file head to add.
    std::size_t data_bytes = 0;
    if (row.file_head_size > 0) {
        // Our own mark, the clip's width and rows, zeros, and the number of clips where other
        // readers look.
        std::size_t head_bytes = 0;
        for (const char* mark = row.file_mark; *mark != '\0'; ++mark, ++head_bytes) {
            data.put_u8(static_cast<std::uint8_t>(*mark));
        }
        data.put_u16le(static_cast<std::uint16_t>(8 * standard_clip_geometry.data_row_bytes));
        data.put_u16le(static_cast<std::uint16_t>(standard_clip_geometry.rows));
        // For POG the mark and sizes take 6 bytes, so zeros go to offsets 6 and 7 and the count to
        // 8 and 9; the extra step inside the loop accounts for the count's second byte.
        for (head_bytes += 4; head_bytes < row.file_head_size; ++head_bytes) {
            if (static_cast<int>(head_bytes) == row.count_offset) {
                data.put_u16le(static_cast<std::uint16_t>(clips.size()));
                ++head_bytes;
            } else {
                data.put_u8(0);
            }
        }
    }
    for (const LibraryClip& clip : clips) {
        if (row.record_head_size > 0) {
            data.put_u8(static_cast<std::uint8_t>(clip.width / 8));  // data row bytes
            data.put_u8(static_cast<std::uint8_t>(clip.rows));
            data.put_u8(static_cast<std::uint8_t>(clip.head_width >= 0 ? clip.head_width : clip.width));
            data.put_u8(clip.head_end);
            data_bytes += row.record_head_size;
        }
        data.put_bytes(clip.bits.data(), clip.bits.size());
        data_bytes += clip.bits.size();
        if (row.record_tail_size > 0) {
            data.put_u8(clip.record_end);
            data_bytes += row.record_tail_size;
        }
        put_name(names, clip);
    }
    // One standard SHP clip takes 4 + 572 + 1 = 577 bytes and gets 63 zeros to reach 640. The test
    // also keeps the remainder from dividing by 0 for the other kinds.
    if (row.padded_to > 0) {
        for (; data_bytes % row.padded_to != 0; ++data_bytes) {
            data.put_u8(0);  // padding
        }
    }
    return ClipError::none;
}
